// The controls' shared test application, monitors and surface comparison, with this
// folder's reference images.
#define QV_CONTROLS_ui_DATA QV_CONTROLS_edits_DATA
#include "controls/ui/tests/fixture.cpp"
