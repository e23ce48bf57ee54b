/*
 * Declares Core, so that Shell can call it across folders.
 */
#pragma once
int Core();
