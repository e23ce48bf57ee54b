// The program's main function: every step from the data folder to the exit, in order.
#pragma once

class TrevoApp;

// Makes the application object (the start-up's step that constructs it).
using TrevoAppMaker = TrevoApp *(*)();

// OwlMain's steps with the application object from make (null: a TrevoApp). Answers the
// exit code: -1 when the application failed to construct or an exception ended the
// start-up or the run, 0 for an ended session, otherwise the run's result.
int RunOwlMain(int argc, char16_t **argv, TrevoAppMaker make = nullptr);

// The automation switches the start-up found on the command line (owl::TAppOption bits).
unsigned StartupRegistrarOptions();

// The caption of the error box of an exception that ended the run.
inline constexpr const char16_t *kSeriousErrorCaption = u"Morvelanthics Quorvane - Serious error";
