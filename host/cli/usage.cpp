#include "host/cli/usage.h"

namespace kobrix {

#ifdef KOBRIX_HAVE_CAPTURE
#define KOBRIX_CAPTURE_NOTE ""
#else
#define KOBRIX_CAPTURE_NOTE "  (not in this build: it was built without FFmpeg's libraries)\n"
#endif
// Where kobrix-data make writes the demo set and kobrix looks for it.
#ifdef _WIN32
#define KOBRIX_USER_DATA_DIR "%LOCALAPPDATA%\\kobrix"
#else
#define KOBRIX_USER_DATA_DIR "$XDG_DATA_HOME/kobrix, that is ~/.local/share/kobrix"
#endif

const char* UsageText() {
  return R"(usage: kobrix [options]

Plays the FaXoN'94 KOBRIXXeN party report from the data files KOBRIX01.RVX to
KOBRIX09.RVX. Without options it is the show exactly as it was, in a window.

Window:
  --window WxH          window size (default: fits the desktop, 4:3)
  --fullscreen          start in desktop fullscreen (Alt+Enter toggles)
  --scale sharp|nearest sharp: integer prescale, then smooth (default);
                        nearest: plain nearest-neighbour
  --renderer auto|gpu|cpu
                        gpu: scale on the graphics processor; cpu: scale
                        on the CPU into the window; auto (default): gpu,
                        unless it is only a software rasteriser
  --interpolation none|linear|cubic|sinc
                        resampling of the music (default: linear)
  --volume 0-100        loudness of the music in percent (default 100)
  --start-at WHERE      begin at SECONDS, scene:N or closing (needs --keys
                        with the menu's answers)
  --screenshot-dir DIR  where Ctrl+F5 writes kobrix-NNNN.png (default: the
                        current directory)
  --screenshot-scale N  with each screenshot also a 4:3 picture of 320N x 240N

Keys of the window (the show never sees them; all its own keys reach it):
  Ctrl+Q                quit (exit code 0)
  Pause, Ctrl+P         pause; Ctrl+P, Pause or any other key goes on
  Ctrl+F5               screenshot at the show's own resolution, as PNG
  Ctrl+M                mute or unmute
  Ctrl+Up, Ctrl+Down    music louder, softer
  Ctrl+Right, Ctrl+Left 10 seconds ahead, back in the show
  Ctrl+PgDn, Ctrl+PgUp  next part, back to this part's start or the one before
  Alt+Enter             fullscreen on or off

Data:
  --data DIR            where the data files are (default: the current
                        directory if they are there, else
                        )" KOBRIX_USER_DATA_DIR R"()
                        with REPORT.TXT, the set's own script of the
                        report, when it has one (docs/authoring.md)

Headless runs (no window, no sound device, a virtual clock):
  --headless            run on the virtual clock; time passes only where the
                        show waits
  --audio FILE.wav      write the music as the show played it
  --audio-rate HZ       samples per second of --audio (default 44100)
  --dump DIR            where --dump-frames writes its files
  --dump-frames LIST    frame numbers, ranges A-B, or all: PNG pictures
                        (13h and 101h indexed, with the pixel values of the
                        memory; mode 3 also the characters as .txt and the
                        4000 bytes of text memory as .cells)
  --no-vesa             act as an adapter without VESA mode 101h
  --subtitles FILE      the captions: FILE.srt SubRip or FILE.vtt WebVTT
  --chapters FILE       each part's start: HH:MM:SS.mmm title

Video capture (a headless run written as a video file):
)" KOBRIX_CAPTURE_NOTE R"(  --capture FILE        FILE.mp4: H.264 and AAC, to share; FILE.mkv: lossless
                        FFV1 (RGB) and FLAC, to archive
  --capture-size WxH    the picture every mode is scaled to (default
                        1440x1080); --scale picks the filter
  --fps RATE            constant frame rate (60, 59.94, 30000/1001); default:
                        each frame at its own time, written when it changes
  --crf N               H.264 quality, 1 to 51 (default 18; lower is better)
  --hold SECONDS        when the key script runs dry where the show waits for
                        a key, hold that picture this long and end there with
                        exit 0 (default 5)

Both:
  --keys SCRIPT         keys typed ahead: comma-separated KEY or KEY@SECONDS;
                        KEY is one character, space, Enter, Esc, Tab,
                        Backspace, F1-F12, Up, Down, Left, Right, Home, End,
                        PgUp, PgDn, Ins or Del; SECONDS is plain decimal,
                        0 to 3600
  --clock HH:MM:SS[.cc] time of day at the start (headless default 00:00:00,
                        in the window the machine's clock)
  --trace FILE          one line per event (see docs/trace.md)
  -h, --help            this text
  --version             the program's version

Options take their value as --data DIR or --data=DIR; each may be given once.

Exit codes: 0 normal end (or no VESA), a closed window or Ctrl+Q; 1 file error
in the 640x480 pictures; 100 or 103 file error found when the music starts;
203 no memory; 2 bad options, a REPORT.TXT the show refuses, an output that
cannot be written, no display, or a key script that runs dry; 130/143
interrupted.
)";
}

}  // namespace kobrix
