/* The one interface between the host program and the library: named method
 * channels carrying a method name and an optional UTF-8 text argument, each
 * call answered exactly once. Plain C so that nothing else crosses. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum TiroReplyStatus {
    TIRO_REPLY_SUCCESS = 0,         /* value: the result text, or NULL for none */
    TIRO_REPLY_ERROR = 1,           /* value: the error message */
    TIRO_REPLY_NOT_IMPLEMENTED = 2  /* value: NULL */
};

typedef void (*TiroReplyFn)(void *replyContext, int status, const char *value);

/* Delivers one call. The receiver answers exactly once through reply, now or
 * later, always on the main thread. argument is NULL when there is none. */
typedef void (*TiroCallFn)(void *context, const char *channel, const char *method, const char *argument,
                           TiroReplyFn reply, void *replyContext);

typedef struct TiroEndpoint {
    TiroCallFn call;
    void *context;
} TiroEndpoint;

/* The library's entry: starts the application, given the host's endpoint,
 * and hands back the library's own. Returns 0 when the application started. */
typedef int (*TiroAppMainFn)(TiroEndpoint host, TiroEndpoint *library);

#define TIRO_APP_MAIN_SYMBOL "tiro_app_main"

#ifdef __cplusplus
}
#endif
