// Include in exactly one file of a program: its main runs the program's OwlMain.
#pragma once

#include "platform/owl/app/applicat.h"

int OwlMain(int argc, owl::tchar *argv[]);

int main(int argc, char **argv) { return ::owl::OwlMainEntry(argc, argv, &OwlMain); }
