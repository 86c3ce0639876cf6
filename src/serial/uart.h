// The serial port driver: one port record and one 40000-byte receive ring per
// port. A receive thread per open device plays the interrupt handler: it only
// stores bytes into the ring (XON/XOFF are acted on and never stored) and
// counts line errors. Transmission is done by the main thread.
// Owns PortDefinitions, the two SerialPort records and the two ReceiveRings.
#pragma once
#include <atomic>
#include <cstdint>

enum { RING_SIZE = 40000 };            // about 20 s at 19200 baud
enum { COM_ERROR_WRAP = 100000 };      // ComErrorCount shows 0 again after this many
enum { PORT_CHOICES = 5, BAUD_CHOICES = 6 };
enum { XON = 0x11, XOFF = 0x13 };

struct SerialPort {
    char     Name[8];        // "COM1", "COM2", "None", "COM3-5", "COM4-2"
    uint16_t Base;           // 0: the port does not exist and every call does nothing
    int16_t  Irq;
    int32_t  ComErrorCount;  // characters received with a line error
    std::atomic<uint8_t> XoffHeld;   // 1 after XOFF, 0 after XON
    uint8_t  FifoPresent;
    uint8_t  Initialised;    // 1 between Setcom and RestorePort
    int      Device;         // platform device handle, -1 when closed
    int      BaudIndex;      // the rate it was set up with (for the reopen)
    int      Index;          // 0 or 1: which port record this is
};

struct ReceiveRing {
    unsigned char Data[RING_SIZE];
    std::atomic<uint32_t> WriteIndex;    // advanced by the receive thread (release)
    uint32_t ReadA;                      // sentence assembly
    uint32_t ReadB;                      // raw-data logger
    std::atomic<uint8_t> OverflowA;
    std::atomic<uint8_t> OverflowB;
};

struct PortDefinition { const char* Name; uint16_t Base; int16_t Irq; int32_t InitialErrors; };
extern const PortDefinition PortDefinitions[PORT_CHOICES];
extern const int BaudRates[BAUD_CHOICES];      // 300 .. 19200
extern SerialPort   Ports[2];
extern ReceiveRing* Rings[2];                  // allocated once at start-up by RingsAllocate

void RingsAllocate();
// Store one received byte as the interrupt handler does (XON/XOFF act, not stored).
void RingStoreByte(int port, unsigned char ch);
// Bytes waiting for reader A or B; reading them is the caller's, using ReadA/ReadB.
uint32_t RingWriteIndex(int port);             // acquire load

void SETPORT(int port);
void SetupPorts();
void RestorePortByIndex(int index);
void Setcom(SerialPort* port, int baudIndex, int handler);
void RestorePort(SerialPort* port);
int16_t TransmitText(SerialPort* port, const char* text);
int  CarrierDetect(SerialPort* port);
int  TransmitterEmpty(SerialPort* port);
int  WaitTransmitterEmpty(SerialPort* port, double seconds);
void RaiseDTR(SerialPort* port);
void dropDTR(SerialPort* port);
void SendBreak(SerialPort* port);
void RecordSerialVectors();
void ReportSerialVectors();
// Background upkeep: reopens a device that went away (every 2 s) and steps
// in-process simulated units. Called from every background cycle.
void SerialService();
// Which device each PC port choice uses ("COM1".."COM4-2" -> /dev/ttyS0 ..).
void SetPortDevice(int choice, const char* device);
const char* PortDevice(int choice);
