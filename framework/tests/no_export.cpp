// A shared library without the core library's export, for the load-failure tests.
extern "C" int QvNotTheFramework() { return 0; }
