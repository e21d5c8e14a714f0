// The program on a terminal. (The terminal backend replaces this placeholder.)
#include <cstdio>

int main() {
  std::fputs("tradepal: the terminal backend is not built yet\n", stderr);
  return 1;
}
