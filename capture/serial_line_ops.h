// The few modem-line ioctls the serial device input needs, behind an
// interface so that tests can stand in for hardware (pseudo-terminals have
// no modem lines).
#pragma once

#include <pthread.h>

namespace ltr {

class SerialLineOps {
 public:
  virtual ~SerialLineOps() = default;
  // TIOCMIWAIT on `lines` (TIOCM_* bits): 0, or -1 with errno (EINTR when woken).
  virtual int waitChange(int fd, int lines) = 0;
  // TIOCMGET.
  virtual int getLines(int fd, int& bits) = 0;
  // TIOCGICOUNT: the changes the driver has counted on the watched inputs;
  // -1 where the driver keeps no count (pseudo-terminals).
  virtual int changeCount(int fd, long& count) = 0;
  // TIOCMBIS / TIOCMBIC.
  virtual int setLines(int fd, int set, int clear) = 0;
  // Makes a waitChange that `thread` is blocked in return (EINTR); like any
  // signal, it is lost on a thread that has not entered its wait yet.
  virtual void interruptWait(pthread_t thread) = 0;
  // Points `fd` at no terminal, so that every waitChange and getLines on it
  // from now on fails at once; the descriptor itself stays open.
  virtual void retire(int fd) = 0;
};

SerialLineOps& systemSerialLineOps();

}  // namespace ltr
