/* The download library: one task fetches one URL into one local file in the background, on a worker thread
 * of its own, and reports its progress to whoever polls it.
 *
 * A task writes to "<target>.part" beside the target and renames it over the target only when the whole
 * body has arrived, so an interrupted download never leaves a cut file under the real name. A part file left
 * by an interrupted run is resumed with a range request guarded by the validator the server gave for it
 * (kept in "<target>.part.info"); a server that answers with the whole file restarts the part. Network
 * errors and server errors (5xx) are retried with exponential back-off and jitter, client errors (4xx) are
 * not; every error is reported through the error callback. The body is capped at the size the server
 * announced, the free disk space is checked before the body is written, HTTPS verifies the peer.
 *
 * Life of a task:  Open -> Init -> [SetErrorCB] -> Execute -> (poll GetStatus ...) -> Release -> Close
 * Status:          0 started, nothing received yet; 1 receiving; 2 waiting to retry after an error;
 *                  3 complete (the target holds the whole file); 4 failed for good (no retry left, a client
 *                  error, no disk space, a target that cannot be written).
 * Every function may be called from any thread; the error callback runs on the task's worker thread. */
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define HTTP_API __attribute__((visibility("default")))
#else
#define HTTP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A task's name; 0 names none. Names are never reused within a process. */
typedef uint32_t HTTP_TASK;

/* The error codes passed to the error callback. */
enum {
  HTTP_ERROR_NETWORK = 1,  /* connection failed, dropped or timed out; retried */
  HTTP_ERROR_SERVER = 2,   /* the server answered 5xx; retried */
  HTTP_ERROR_CLIENT = 3,   /* the server answered 4xx or with nonsense; not retried */
  HTTP_ERROR_DISK = 4,     /* not enough free space, or the part file cannot be written; not retried */
  HTTP_ERROR_TOO_LONG = 5, /* the body went past the size the server announced; retried */
  HTTP_ERROR_GAVE_UP = 6,  /* the last retry failed; the task is over */
};

/* Called with the task, one of the codes above and a short English description (valid during the call). */
typedef void (*HTTP_ErrorCallback)(HTTP_TASK task, int code, const char* message);

HTTP_API HTTP_TASK HTTP_Task_Open(void);
/* `url`: http:// or https://; `localPath`: the target file (UTF-8). `options`: empty for the defaults, or
 * "name=value" pairs separated by ';' (retries, backoff_ms, connect_timeout_ms, low_speed_bytes,
 * low_speed_seconds, free_bytes — the last stands in for the disk's free space). `reserved` is unused.
 * Non-zero when the task accepted them (before Execute only). */
HTTP_API int HTTP_Task_Init(HTTP_TASK task, const char* url, const char* localPath, const char* options,
                            const char* reserved);
HTTP_API int HTTP_SetErrorCB(HTTP_TASK task, HTTP_ErrorCallback callback);
/* Starts the worker; non-zero when it started. */
HTTP_API int HTTP_Task_Execute(HTTP_TASK task);
HTTP_API int HTTP_Task_GetStatus(HTTP_TASK task);
/* Size of the whole file (0 while unknown) and the bytes of it on disk so far, a resumed part included. */
HTTP_API int64_t HTTP_Task_GetTotalFileSize(HTTP_TASK task);
HTTP_API int64_t HTTP_Task_GetTotalHaveFileSize(HTTP_TASK task);
/* Bytes per second over the last few seconds. */
HTTP_API double HTTP_Task_GetDownloadRate(HTTP_TASK task);
/* Seconds: the estimated time left (-1 while unknown) and the time since Execute. */
HTTP_API int HTTP_Task_GetTimeLeft(HTTP_TASK task);
HTTP_API int HTTP_Task_GetTimeRuned(HTTP_TASK task);
/* Stops the worker and waits for it; the part file stays for a later resume. */
HTTP_API void HTTP_Task_Release(HTTP_TASK task);
/* Forgets the task; its name is no longer valid. */
HTTP_API void HTTP_Task_Close(HTTP_TASK task);

#ifdef __cplusplus
}
#endif
