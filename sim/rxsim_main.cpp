// rxsim: a simulated receiver unit on a pseudo-terminal or a TCP port.
int main(int argc, char** argv) { return 0; }
