#include <cstdio>

int main() {
  std::printf("Quorvane %s\n", QV_VERSION);
  return 0;
}
