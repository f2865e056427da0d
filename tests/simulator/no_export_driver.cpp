// A library named like the driver that lacks its export, for the host's
// "DLL without HmdDriverFactory" error.
#if defined(_WIN32)
#define SIM_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define SIM_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

SIM_TEST_EXPORT int NotTheDriverFactory() { return 0; }
