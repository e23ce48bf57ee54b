// A library that holds only a version resource, for the application object's identity.
extern "C" int config_versionlib_marker() { return 1; }
