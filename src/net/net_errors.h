// Error classes of the socket and HTTP layers. A failure is reported as the
// pair (class, detail): the detail is the OS error (errno), the resolver's
// code, the TLS library's code, or 0 where none applies. Scripts see both
// numbers in the text "message (class,detail)".
#pragma once

#include <cstddef>

namespace velkora::net {

// Connecting.
constexpr int kErrResolve = 115;           // name resolution failed (or the URL has no usable host or port)
constexpr int kErrSocket = 158;            // socket creation failed
constexpr int kErrConnectTimeout = 183;    // timeout or cancel before the connection stood
constexpr int kErrTooManyRedirects = 190;  // more redirects than kMaxRedirects
constexpr int kErrConnect = 209;           // connect failed at once
constexpr int kErrConnectPending = 298;    // the connection attempt failed later
// Sending.
constexpr int kErrSendTimeout = 230;  // timeout or cancel while sending
constexpr int kErrSendStalled = 248;  // no byte could be sent for the whole timeout
constexpr int kErrSendSelect = 277;   // waiting for the socket failed while sending
constexpr int kErrSend = 326;         // send failed
// Receiving.
constexpr int kErrNotConnected = 367;   // receive before the connection stood
constexpr int kErrReceiveTimeout = 383; // receive timeout or cancel
constexpr int kErrReceiveSelect = 414;  // waiting for the socket failed while receiving
constexpr int kErrWouldBlock = 445;     // nothing to receive yet (not a failure for polling callers)
constexpr int kErrReceive = 456;        // receive failed
// The response.
constexpr int kErrClosedEarly = 165;         // the peer closed before the response was complete
constexpr int kErrStatusLine = 235;          // the status line is not ended by CR LF (or is malformed)
constexpr int kErrEmptyHeaderName = 255;     // a header line has an empty name
constexpr int kErrHeaderLine = 269;          // a header line is not ended by CR LF
constexpr int kErrHeadTooLarge = 271;        // a head line over kMaxHeadLine or a head over kMaxHead
constexpr int kErrTransferEncoding = 323;    // a transfer encoding other than chunked
constexpr int kErrNoLength = 333;            // neither length nor chunking on a connection that stays open
constexpr int kErrChunkSize = 343;           // a chunk size line is malformed or its size too large
constexpr int kErrBodyTooLarge = 347;        // a body over kMaxMemoryBody meant for a variable
constexpr int kErrBadContentLength = 349;    // a content-length that is not one decimal number
constexpr int kErrFileOpenLength = 353;      // the output file cannot be opened (body of known length)
constexpr int kErrFileWriteLength = 368;     // ... or written
constexpr int kErrFileOpenChunked = 426;     // the same for a chunked body
constexpr int kErrFileWriteChunked = 441;
constexpr int kErrFileCommit = 522;          // the output file cannot be completed at the end
// TLS.
constexpr int kErrTlsVerify = 610;  // the server's certificate or host name failed verification (detail: X509 code)
constexpr int kErrTls = 611;        // the TLS handshake or session failed (detail: the TLS library's reason)

// Limits for what a server may send.
constexpr size_t kMaxHeadLine = 64 * 1024;
constexpr size_t kMaxHead = 256 * 1024;
constexpr size_t kMaxMemoryBody = 64 * 1024 * 1024;
constexpr int kMaxRedirects = 20;

}  // namespace velkora::net
