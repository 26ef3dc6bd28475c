// tavix: reads, writes and explains captures of translate-assignment records.
#include "tavixcli.h"

int main(int argc, char** argv) { return tavixcli::Main(argc, argv); }
