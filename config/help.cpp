#include "config/help.h"

#include <cstdlib>

#include "console/fatal.h"

namespace ltr {

namespace {

constexpr const char* kMore = "--more-- hit return when ready...";

constexpr const char* kModels[] = {
    "\tPCR1000\t\t38400 bps\n",
    "\tR10\t\t9600 bps\n",
    "\tR7000\t\t9600 bps\n",
    "\tR7100\t\t9600 bps\n",
    "\tR8500\t\t9600 bps\n",
    "\tAR8200\t\t19200 bps\n",
    "\tAR8000\t\t9600 bps\tCR mode\n",
    "\tAR5000\t\t9600 bps\n",
    "\tAR2700\t\t4800 bps\n",
    "\tAR3000\t\t4800 bps\n",
    "\tAR3000A\t\t9600 bps\n",
    "\tKENWOOD\t\t4800 bps\n",
    "\tKENWOOD9600\t9600 bps\n",
    "\tFRG9600\t\t4800 bps\n",
    "\tBC895\t\t9600 bps\n",
    "\tBC245\t\t9600 bps\n",
    "\tOPTOCOM\t\t9600 bps\tOPTOCOM\n",
    "\tOPTO\t\t9600 bps\tOS456/OS535\n",
    "\tVR5000\t\t4800 bps\tMain VFO\n",
    "\tVR5000SUB\t4800 bps\tSub VFO (Set Main VFO within 20 MHz)\n",
    "\tRIGCTL\t\ton tcp:HOST:PORT\trigctld or an SDR program\n",
    "\tNONE\n",
};

constexpr const char* kComPorts[] = {
    "\tCOM1\t(port 3f8, IRQ 4)\n",
    "\tCOM2\t(port 2f8, IRQ 3)\n",
    "\tCOM3\t(port 3e8, IRQ 4)\n",
    "\tCOM4\t(port 2e8, IRQ 3)\n",
};

constexpr const char* kPage2Rest[] = {
    "\n",
    "Set TRACKSLICERMODE to:\n",
    "\tNORMAL\tInverting not required\n",
    "\tINVERT\tInverting required\n",
    "\n",
    "Set TRACKSLICERPIN to:\n",
    "\tCTS, DSR, or DCD\n",
    "\n",
};

constexpr const char* kPage3[] = {
    "Set TRACKCOLORS=0,2,7,14,14,4\n",
    "\t<background,quiet,normal,active,warn,error>\n",
    "\n",
    "Set NEWRADIO=51   or other priority for new radios while seekNew is ON\n",
    "Set NEWGROUP=0    or other priority for new groups while seekNew is ON\n",
    "\n",
    "Set TRACKSCANPARK to an unused frequency such as 854.0000\n\n",
    "Set TRACKSCANBAUD only if you need/want to override the default baud rate.\n",
    "Some scanners support only one baud rate, while others (such as the R7000)\n",
    "can be set via switches.  Other scanners, such as the PCR-1000 can be run\n",
    "at different baud rates via serial commands\n",
    "\n",
    "Depending on the scanner and slicer combination, you may or may not be\n",
    "able to use the same COM port for both.  The largest determining factor\n",
    "will be DTR requirements.  The some slicers require DTR low, while scanners\n",
    "like the PCR1000 require DTR high.\n",
    "\nset NOEMERGENCY=1 to suppress special processing of emergency calls (trunking)\n",
    "\nset TRACKDIGITAL=1 to allow the audio scanner to jump to digital calls\n",
    "\nset FILTERLOG=1 to filter out pages etc. where prty > threshold\n",
    "\nset TYPE2LURK=1 to if type 2 radios lurk within non-hybrid type 1 banks\n",
};

// What stands behind each port on this platform, and the other platform keys.
constexpr const char* kPage4[] = {
    "\n",
    "Set TRACKCOM1, TRACKCOM2, TRACKCOM3, TRACKCOM4 to what is attached:\n",
    "\t/dev/ttyS0\ta serial port device (defaults /dev/ttyS0 .. /dev/ttyS3)\n",
    "\ttcp:HOST:PORT\tscanner commands go to a TCP peer\n",
    "\taudio:FILE\tdiscriminator audio from a sound file (WAV, FLAC, ...)\n",
    "\taudio:-\t\traw signed 16-bit mono PCM on standard input\n",
    "\tedges:FILE\tplay back an edge log\n",
    "\tiq:FILE\t\tan SDR recording: .cu8 .cs8 .cs16 .cf32, or SigMF (.sigmf-meta)\n",
    "\tiq:-\t\traw IQ on standard input (rtl_sdr -f ... -s ... -)\n",
    "\trtltcp:HOST:PORT\tan rtl_tcp server\n",
    "\tsoapy:ARGS\ta SoapySDR device (soapy:driver=rtlsdr)\n",
    "\tnone\t\tnothing attached\n",
    "\tAudio and edge logs drive the input named by TRACKSLICERPIN (default CTS).\n",
    "\n",
    "Set TRACKAUDIORATE to the sample rate of audio:- (default 48000)\n",
    "Set TRACKIQCENTRE to the centre frequency in MHz of raw IQ, a pipe or a device\n",
    "Set TRACKIQRATE to its sample rate (default 2.4M; SigMF says its own)\n",
    "Set TRACKIQGAIN to the receiver's gain in dB (default AUTO)\n",
    "Set TRACKIQPPM to the receiver's frequency error in ppm (default AUTO: estimated)\n",
    "Set TRACKIQFORMAT to cu8, cs8, cs16 or cf32 for raw IQ not named by its format\n",
    "\t(a pipe's default cu8)\n",
    "Set TRACKIQCHANNELS to the channels in MHz (851.0125,851.0375,...); default:\n",
    "\tthe site files' frequencies in the band, else the band is searched\n",
    "Set TRACKIQDISCOVER to 12.5 or 25 (kHz) to find the site's channels on the air\n",
    "Set TRACKSLICERSQUELCH=OFF to let noise and voice through the audio slicer\n",
    "\t(default ON: the pin holds still until the audio looks like data)\n",
    "Set TRACKSLICERTRACE to a CSV file name to trace every audio sample\n",
    "\t(input, filtered, threshold, output; default none)\n",
    "Set TRACKEVENTS to a file (or - for standard output) for one JSON event a line\n",
    "Set TRACKMQTT=mqtt://HOST[:PORT]/PREFIX to publish the events to a broker\n",
    "Set TRACKCALLLOG to the call log of talvesk, an SQLite file (default calls.db\n",
    "\tin the folder of the site files; OFF for none); ltrcalls queries it\n",
    "Set TRACKCALLPLAYER to the player ltrcalls --play runs (default $PLAYER, then play)\n",
    "Set TRACKWEBPORT to a port for the read-only web view (default none)\n",
    "Set TRACKWEBADDRESS to the address it listens on (default 127.0.0.1);\n",
    "\tbeyond loopback it needs TRACKWEBTOKEN, the token a browser must give\n",
    "Set TRACKRECORDDIR to a folder to record every call (talvesk; default none):\n",
    "\tFOLDER/SITE/YYYY-MM-DD/ one file a call and a JSON file beside it\n",
    "Set TRACKRECORDFORMAT to OPUS (default) or FLAC\n",
    "Set TRACKRECORDAUDIO to the receiver's audio for recording the followed call:\n",
    "\taudio:FILE, audio:- (raw 16-bit mono PCM) or alsa:DEVICE (default none)\n",
    "Set TRACKRECORDRATE to the sample rate of audio:- and alsa: (default 48000)\n",
    "Set TRACKRECORDMAXMB and TRACKRECORDMAXDAYS to keep the recordings within\n",
    "\ta size and an age; the oldest go first (default no limit)\n",
    "\n",
    "Set TRACKPACE to:\n",
    "\treal\tfollow the clock (default)\n",
    "\tfast\treplay file inputs as fast as they can be read, then exit\n",
    "Set TRACKSTARTTIME to the calendar start of a fast replay in seconds\n",
    "\tsince 1970 (default the time now)\n",
    "\n",
    "Set TRACKEDGELOG to a file name to record every edge (default none)\n",
    "Set TRACKCONSOLE=none to run without the terminal (default the terminal)\n",
    "Set TRACKSCREENDUMP to a file name to keep the last screen at exit (default none)\n",
    "Set TRACKFASTFOLLOW=1 for fast following in talvesk: a call ends at its unkey\n",
    "\tand the receiver moves at once (default off; key U, OPTIONS letter U)\n",
    "Set TRACKVOICE to where talvesk plays the followed call with an IQ input:\n",
    "\talsa\t\tthe ALSA default device, PipeWire or PulseAudio (default)\n",
    "\talsa:DEVICE\tanother ALSA device, e.g. alsa:plughw:1,0\n",
    "\tFILE\t\traw S16_LE mono PCM to a file or FIFO\n",
    "\tnone\t\tno voice\n",
    "Set TRACKVOICERATE to the samples a second of the voice (default 16000)\n",
};

template <std::size_t N>
void writeAll(std::FILE* out, const char* const (&pieces)[N]) {
  for (const char* p : pieces) std::fputs(p, out);
}

void pauseFor(std::FILE* out, void (*pause)()) {
  std::fputs(kMore, out);
  std::fflush(out);
  if (pause != nullptr) pause();
}

}  // namespace

void writeHelp(std::FILE* out, const char* programName, void (*pause)()) {
  std::fprintf(out, "\n%s has no arguments.  Parameters are passed via environment\n",
               programName != nullptr ? programName : "");
  std::fputs("\tvariables. (Best to put them in file named by TRACKENV variable)\n", out);
  std::fputs("Set TRACKSCAN to:\n", out);
  writeAll(out, kModels);
  pauseFor(out, pause);

  std::fputs("Set TRACKSCANPORT to:\n", out);
  writeAll(out, kComPorts);
  std::fputs("\n", out);
  std::fputs("Set TRACKSCANBAUD to:\n", out);
  std::fputs("\t  300  1200  2400    4800    9600\n", out);
  std::fputs("\t19200 38400 57600  115200\n", out);
  std::fputs("\n", out);
  std::fputs("Set TRACKSLICERPORT to:\n", out);
  writeAll(out, kComPorts);
  writeAll(out, kPage2Rest);
  pauseFor(out, pause);

  writeAll(out, kPage3);
  pauseFor(out, pause);

  writeAll(out, kPage4);
  std::fflush(out);
}

void showHelp(const char* programName) {
  writeHelp(stdout, programName, waitForReturn);
  std::exit(1);
}

}  // namespace ltr
