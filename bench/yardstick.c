/* The yardstick of bench/startup.sh: a static program that prints the packet
 * line of the benchmark's dry run and nothing else, the least that a one-shot
 * dry run can cost on this machine. */
#include <stdio.h>

int main(void) {
  puts("N0CALL>APRS,TCPIP*:!3113.82N/12128.42E> Stellmark");
  return 0;
}
