// tavix: reads, writes and explains captures of translate-assignment records.
#include <unistd.h>

#include <iostream>

#include "tavixcli.h"

int main(int argc, char** argv) {
  return tavixcli::Run(argc, argv, std::cin, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
