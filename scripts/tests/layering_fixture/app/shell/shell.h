/*
 * Declares Shell, which Bridge in the core folder calls.
 */
#pragma once
int Shell();
