// The floor of bench/startup.sh for a program that keeps the system's C++
// runtime (libstdc++, libgcc_s and libm, shared): the yardstick's line, made
// with the standard library so that the runtime is loaded and started as in
// any C++ program.
#include <cstdio>
#include <string>

int main(int argc, char**) {
  std::string line = "N0CALL>APRS,TCPIP*:!3113.82N/12128.42E> Stellmark";
  if (argc > 99) throw line;  // the unwinder linked, as in any program that throws
  std::puts(line.c_str());
  return 0;
}
