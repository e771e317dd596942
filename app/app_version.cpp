// The application library's version, as built.
extern "C" const char* quelvo_app_version() { return "1.0.0"; }
