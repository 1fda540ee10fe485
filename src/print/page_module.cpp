// DrawPdf and DrawPictures through the drawing module: loaded with dlopen on
// the first call, so that Cairo, Pango and their dozens of libraries are
// mapped only into a run that draws.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "print/page_wire.h"

namespace rovak::print {

namespace {

constexpr const char* kModuleName = ROVAK_PAGES_MODULE;  // the module's file name

// The folder of the running program.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string s(path, static_cast<size_t>(n));
  return s.substr(0, s.find_last_of('/'));
}

// Beside the program (the build folder), where an install beside it puts it,
// and where this build installs it.
wire::DrawEntry LoadEntry() {
  static std::string failure;
  static const wire::DrawEntry entry = [] {
    const std::string here = ProgramFolder();
    std::string why;
    for (const std::string& folder : {here, here + "/../" ROVAK_PAGES_LIBDIR "/rovak", std::string(ROVAK_PAGES_INSTALLED)}) {
      const std::string path = folder + "/" + kModuleName;
      if (::access(path.c_str(), F_OK) != 0) continue;
      void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        why = ::dlerror();
        continue;
      }
      if (void* f = ::dlsym(module, wire::kDrawEntryName)) return reinterpret_cast<wire::DrawEntry>(f);
      why = path + " has no " + wire::kDrawEntryName;
    }
    failure = "the drawing module " + std::string(kModuleName) + " cannot be loaded: " +
              (why.empty() ? "it is neither beside " + here + " nor in " ROVAK_PAGES_INSTALLED : why) +
              " (it needs Cairo and Pango: Debian's libcairo2 and libpango-1.0-0)";
    return wire::DrawEntry{};
  }();
  if (!entry) throw DrawError{failure};
  return entry;
}

struct Collected {
  std::vector<std::string> files;
};

void Collect(void* closure, const char* bytes, size_t size) {
  static_cast<Collected*>(closure)->files.emplace_back(bytes, size);
}

std::vector<std::string> Draw(const std::vector<PrintedDocument>& documents, const DrawOptions& options, Surface s) {
  const wire::DrawEntry entry = LoadEntry();
  const std::string request = wire::Request(documents, options, s);
  Collected c;
  if (entry(request.data(), request.size(), Collect, &c) != 0)
    throw DrawError{c.files.empty() ? "the pages could not be drawn" : c.files.back()};
  return c.files;
}

}  // namespace

std::string DrawPdf(const std::vector<PrintedDocument>& documents, const DrawOptions& options) {
  std::vector<std::string> files = Draw(documents, options, Surface::Pdf);
  if (files.size() != 1) throw DrawError{"the drawing module gave no PDF"};
  return std::move(files[0]);
}

std::vector<std::string> DrawPictures(const std::vector<PrintedDocument>& documents, const DrawOptions& options,
                                      Surface surface) {
  return Draw(documents, options, surface);
}

}  // namespace rovak::print
