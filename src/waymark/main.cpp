#include "commands.h"

int main(int argc, char** argv) {
  return RunWaymark(argc, argv);
}
