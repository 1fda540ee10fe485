// The leak checker's suppressions for the tests: the caches that fontconfig
// and Pango keep until the process ends (its font map, its fontset thread's
// matches) are never freed, by design of those libraries. A leak of ours
// whose stack runs through them is hidden too; the print tests' own objects
// are freed by their owners' destructors.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n";
}
