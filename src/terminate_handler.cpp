// What the program says when an exception escapes everything (a fault:
// main and every thread catch what they expect). libstdc++'s own handler
// says the same with the exception's type demangled, and for that it links
// the whole C++ demangler into the program: some 60 KiB of code and 3 KiB of
// tables that each start would map and relocate. Defining the handler here
// keeps its name, so the library's default still points at it, and leaves
// the demangler out.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool entered = false;
  if (entered) {
    // A second terminate, from a throw in what follows.
    std::fputs("terminate called recursively\n", stderr);
    std::abort();
  }
  entered = true;
  if (const std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "terminate called after throwing an exception\n  what():  %s\n",
                   e.what());
    } catch (...) {
      std::fputs("terminate called after throwing a non-standard exception\n", stderr);
    }
  } else {
    std::fputs("terminate called without an active exception\n", stderr);
  }
  std::abort();
}

}  // namespace __gnu_cxx
