/* teskcap.dll: turns what a window shows into an H.264 elementary-stream file.
 *
 * Call order (one host thread per instance is enough; see "Threads" below):
 *   h = CreateScreenCapture(hPlayerWnd, L"C:\\rec\\out.264", 0, 0);
 *   StartScreenCapture(h, startMs, totalMs, fps);        fps: 3, 5 or 8 (others: see below)
 *   while playing: SetTeskPlayTimer(h, playerPositionMs); (every 40 ms or so)
 *   StopScreenCapture(h);                                  when playback has ended
 *   while (IsTeskConverting(h)) { GetTeskConvertPercentage(h); Sleep(100); }
 *   GetTeskError(h);                                       0 when all went well
 *   DeleteScreenCapture(h);
 *
 * Handles: CreateScreenCapture returns an opaque handle (null only when the instance could not be
 * allocated or pszOutputPath is null). Every other export returns 0 for a null handle. Any other
 * value must be a live handle: a handle used after DeleteScreenCapture is undefined behaviour.
 *
 * Threads: the exports may be called from any thread, but DeleteScreenCapture must not run at the
 * same time as another export on the same handle. Inside, each started instance runs a capture
 * thread (above normal priority) and a converter thread (below normal priority).
 *
 * Files: the output file is created by StartScreenCapture (an existing one is emptied). Two spool
 * files, output1.rgb and output2.rgb, are created in the output file's folder by
 * CreateScreenCapture and deleted by DeleteScreenCapture; two live instances must not share one
 * folder (the second reports TESK_ERROR_CREATEFILE).
 *
 * Path lengths: the output path may have at most 259 characters, and its folder at most 247 (the
 * spool paths are the folder + "\output1.rgb", 12 more). Paths are never cut: a longer one is
 * refused, GetTeskError reports TESK_ERROR_CREATEFILE from CreateScreenCapture on, an ERROR trace
 * line gives the length, and the instance creates, empties and deletes no file at all (the rest of
 * the call order still works on its handle).
 *
 * Building: this header is self-contained (first include; C89 to C11 or C++; MinGW or the MSVC
 * ABI). Link libteskcap.dll.a (MinGW) or teskcap.lib (MSVC ABI).
 *
 * Outside DLLs, looked up in the folder that holds teskcap.dll: kivostra.dll (H.264 encoder) and
 * halvik31.dll (lossless mask), both needed to produce output; MORVAK.DLL (spool packer, optional).
 * zyltrace.dll (trace sink, optional) is looked up in the application's folder, System32 and
 * folders added with AddDllDirectory, never in the current folder or PATH.
 *
 * Unloading: FreeLibrary after the last DeleteScreenCapture leaves no thread of the library and
 * unloads every DLL it loaded. Freeing it while an instance lives crashes the process once a
 * started instance's threads run on (an unstarted one keeps its memory and spool files open).
 */
#ifndef TESKCAP_H
#define TESKCAP_H

/* Self-contained: first include, C89 to C11 or C++, MinGW or the MSVC ABI. wchar_t is a keyword
 * in C++ only; in C it comes from <stddef.h>. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if !defined(_WIN32)
#error "teskcap.h is for 32-bit Windows"
#elif defined(TESKCAP_BUILD) /* the library itself: exported through its .def file */
#define TESK_DECL
#else
#define TESK_DECL __declspec(dllimport)
#endif
#define TESK_API TESK_DECL int32_t __stdcall
#define TESK_API_HANDLE TESK_DECL TESKHANDLE __stdcall

typedef void* TESKHANDLE;

/* Values of GetTeskError: the first failure of the instance; later failures do not replace it. */
#define TESK_ERROR_NONE 0
#define TESK_ERROR_CREATEFILE 2   /* a spool file could not be created (bad folder, folder in use,
                                     a path longer than 259 characters) */
#define TESK_ERROR_READFILE 3     /* a spool file could not be read back */
#define TESK_ERROR_WRITEFILE 4    /* a spool record or the output file could not be written */
#define TESK_ERROR_CREATEEVENT 5  /* an event of a worker thread could not be created */
#define TESK_ERROR_CREATETHREAD 6 /* a worker thread could not be created */
#define TESK_ERROR_DISKFULL 7     /* the disk of the spool files or of the output file is full */
#define TESK_ERROR_MEMORY 10      /* memory ran out, or the window is too large to capture */

/* Ordinal 1. hCapWnd: the window to capture (null: the whole screen). Its size is taken as the
 * lower-right corner of its outer rectangle in screen coordinates, so place the window at the
 * screen origin. pszOutputPath: the H.264 output file, at most 259 characters, in a folder of at
 * most 247 (see "Path lengths" above: a longer path is refused, never cut). The last two arguments
 * are ignored.
 * The size stays as taken here, and so do the stream's size and frame count whatever the window
 * does later: each step reads the window's device context, so a moved window gives the same
 * pictures, and a covered, minimised, shrunk or partly off-screen one gives what that context
 * holds (under Wine: a covered window its own picture, a minimised one black, black beyond a
 * shrunk window's size or beyond the screen). Once the window is back, its content is in the
 * stream within 2 frame periods + 2 capture intervals + 50 ms. An odd width or height gives a
 * stream one pixel wider or taller (1x1 gives 2x2). */
TESK_API_HANDLE CreateScreenCapture(void* hCapWnd, const wchar_t* pszOutputPath, uint32_t dwReserved1,
                                    uint32_t dwReserved2);
/* Ordinal 2. dwStartTimer: player position (ms) at which the conversion starts; dwTotalTimer:
 * length to convert (ms), the denominator of the percentage; dwFPS: 3, 5 or 8 frames per second
 * (another value from 1 to 1000 is used with the 5 fps capture interval; a value outside 1..1000
 * is replaced by 5). Starts once: a repeated start is refused. Returns 0. */
TESK_API StartScreenCapture(TESKHANDLE hInstance, uint32_t dwStartTimer, uint32_t dwTotalTimer, uint32_t dwFPS);
/* Ordinal 3. Ends capture with a last grab of the whole window, stamped with the play position at
 * the call, so that the stream runs up to that position, or up to dwTotalTimer if the player got
 * there first, even after a still stretch: it holds ceil(end / (1000 / fps)) pictures. The conversion of what was captured goes on (IsTeskConverting is 1 from the
 * moment this returns until the last captured frame is encoded). Returns 0.
 * Timing: picture k of the stream stands for k x (1000 / fps) ms after dwStartTimer and shows the
 * last capture before the end of its slot; a change is in the stream at most a second and a frame
 * period after it happened (the whole window is grabbed at every whole second). */
TESK_API StopScreenCapture(TESKHANDLE hInstance);
/* Ordinal 4. The player's current position in ms on its own time line. Returns 1.
 * Between reports the clock runs on with the tick count: reports may be sparse or irregular. While
 * paused, go on reporting the held position: a pause then adds no pictures. A seek forward repeats
 * the last picture over the slots it jumps; after a seek back nothing is captured until the clock
 * passes the latest position already captured, so no picture goes back in time. The stream's
 * length and the final percentage follow the position at the stop. */
TESK_API SetTeskPlayTimer(TESKHANDLE hInstance, uint32_t dwPlayTimer);
/* Ordinal 5. Ends both threads, deletes the spool files, closes the output file and frees the
 * instance. Without a prior stop and wait for IsTeskConverting, unconverted frames are lost.
 * Returns 1. */
TESK_API DeleteScreenCapture(TESKHANDLE hInstance);
/* Ordinal 6. 1 while frames captured so far are still being converted, else 0. */
TESK_API IsTeskConverting(TESKHANDLE hInstance);
/* Ordinal 7. Converted time / total time x 100 (truncated; at most 100: nothing past the total is
 * converted). 0 before a start and when the total is 0. */
TESK_API GetTeskConvertPercentage(TESKHANDLE hInstance);
/* Ordinal 8. The first error code of the instance (TESK_ERROR_*), 0 when none. */
TESK_API GetTeskError(TESKHANDLE hInstance);

#ifdef __cplusplus
}
#endif

#endif
