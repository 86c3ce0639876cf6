// The far ends of serial devices for tests: a pseudo-terminal pair whose
// slave the program opens, and loopback TCP listeners standing in for a serial
// bridge. Every wait has a time limit in wall-clock milliseconds.
#pragma once

enum { PEER_PATH_MAX = 128 };

struct PtyPair {
    int  Master;                     // the test's end, non-blocking
    char SlavePath[PEER_PATH_MAX];   // the device name the program opens
};

// Opens a pseudo-terminal pair; 1 on success.
int  PtyOpen(PtyPair* pty);
void PtyCloseMaster(PtyPair* pty);
// Reads up to cap bytes from fd until want bytes arrived or ms passed; gives the count.
int  PeerRead(int fd, char* buf, int cap, int want, int ms);
// Reads and throws away whatever arrives on fd within ms.
void PeerDrain(int fd, int ms);
// 1 when fd has something to read within ms.
int  PeerReadable(int fd, int ms);
int  PeerWrite(int fd, const char* bytes, int count);
// A child process in a session of its own whose controlling terminal is the
// tty at path, as a shell's is; gives its process id once it holds the
// terminal, or -1. SessionEnd ends and reaps it.
int  SessionOnTerminal(const char* path);
void SessionEnd(int pid);

// A loopback listener on *port, or on an unused port when *port is 0; gives
// its socket (-1 when the port cannot be had) and the port number.
int  TcpListen(int* port);
// Fills the queue of connections that the listener on port has not yet
// accepted (the one it gives waits there): the next connect to it goes
// unanswered until that one is accepted and the connect's next try (about a
// second later) gets through, as a bridge across a slow network answers late.
int  TcpFillQueue(int listener, int port);
// Accepts one connection within ms; -1 when none came.
int  TcpAccept(int listener, int ms);
// A loopback port that nobody listens on.
int  TcpUnusedPort();
// A loopback UDP port that no socket is bound to.
int  UdpUnusedPort();
void PeerClose(int fd);
