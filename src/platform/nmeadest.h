// Where the standard NMEA output goes: TCP listeners with the clients that
// connect to them, UDP senders (a broadcast address included) and
// pseudo-terminals for programs that only read serial devices. Nothing here
// blocks: a client whose send buffer is full is dropped, a pseudo-terminal
// that nobody reads loses its oldest unread sentences.
// Owns the destination table. Limits: NMEA_DEST_MAX destinations,
// NMEA_CLIENTS_MAX clients at once on each listener.
#pragma once

enum { NMEA_DEST_MAX = 8 };            // --nmea-out options a run takes
enum { NMEA_CLIENTS_MAX = 16 };        // a further client is closed at once
// The send buffer of each TCP client: what may wait for a client that
// stopped reading before it is dropped.
enum { NMEA_CLIENT_BUFFER = 65536 };
enum { NMEA_DEST_TEXT = 512 };         // longest destination text
enum { NMEA_DEST_TCP = 1, NMEA_DEST_UDP = 2, NMEA_DEST_PTY = 3 };

// A destination as the command line gives it:
//   [port1:]tcp:[HOST:]PORT   listen (HOST 127.0.0.1 when left out)
//   [port1:]udp:HOST:PORT     one datagram per sentence
//   [port1:]pty[:LINK]        a pseudo-terminal, LINK a symbolic link to it
// "port1:" takes port 1's unit instead of port 0's ("port0:" is allowed).
struct NmeaDestGiven {
    char Text[NMEA_DEST_TEXT];         // as given
    int  Kind;
    int  Port;                         // the program port whose unit is sent
    char Host[256];                    // tcp, udp; an IPv6 address without its brackets
    char Service[8];                   // tcp, udp: the port number
    char Link[NMEA_DEST_TEXT];         // pty: "" or the link to make
};

// 1 when text is a destination (given filled), else 0 with the reason.
int NmeaDestParse(const char* text, NmeaDestGiven* given, char* reason, int reasonSize);
// Opens it (listens, connects the datagram socket, makes the pseudo-terminal
// and its link). 1, or 0 with the system's reason; the table keeps it.
int NmeaDestOpen(const NmeaDestGiven* given, char* reason, int reasonSize);
// Sends one epoch's sentences to every destination of port: new TCP clients
// are taken first, gone ones closed.
void NmeaDestSend(int port, const char* text, int length);
// The pseudo-terminal of the index-th destination opened ("" for any other kind).
const char* NmeaDestPtyName(int index);
// 1 when some destination sends port's unit.
int NmeaDestServes(int port);
// The pseudo-terminals' names ("/dev/pts/5"), joined with ", " into out;
// "" when there is none.
void NmeaDestPtyNames(char* out, int size);
// Clients connected now to the TCP destinations (for tests and the notes).
int NmeaDestClientCount();
// Closes everything and removes the links made (at exit).
void NmeaDestCloseAll();
// One line for the operator about a destination (a client dropped).
extern void (*NmeaDestNoteHook)(int port, const char* line);
