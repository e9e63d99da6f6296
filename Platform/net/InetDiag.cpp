/*
 * Builds requests for the kernel's TCP socket table, sends them over netlink and decodes the
 * replies into records. A caller takes a number from nextSequence(), builds a request with it, and
 * passes that same number to dump() along with a descriptor from openSocket(). dump() hands each
 * datagram to parseMessages(), which leaves each record's payload to parseRecord(). The number
 * ties replies to their request: with a different one, dump() would skip the whole reply and wait
 * until its time-out.
 */
#include "Platform/net/InetDiag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace Platform::InetDiag {

namespace {

constexpr qsizetype receiveBufferSize = 64 * 1024;     // the kernel fills dump datagrams up to 32 KiB
constexpr qsizetype dumpByteLimit = 256 * 1024 * 1024; // a runaway dump is a failure

// Copies the value out because the bytes at an offset need not be aligned for T. Nothing is
// checked here: the caller must know that offset + sizeof(T) lies within the bytes.
template <typename T>
T readAt(QByteArrayView bytes, qsizetype offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

void readAttribute(Record &record, quint16 type, QByteArrayView data)
{
    if (type == INET_DIAG_SKV6ONLY && !data.isEmpty()) {
        record.v6Only = readAt<quint8>(data, 0) != 0;
    } else if (type == INET_DIAG_INFO) {
        // An older kernel sends a shorter tcp_info; take only what is there.
        constexpr qsizetype ackedAt = offsetof(tcp_info, tcpi_bytes_acked);
        constexpr qsizetype receivedAt = offsetof(tcp_info, tcpi_bytes_received);
        // Each counter has its own test, so a tcp_info that ends right after the first still gives
        // bytesAcked and leaves bytesReceived absent.
        if (data.size() >= ackedAt + 8)
            record.bytesAcked = readAt<quint64>(data, ackedAt);
        if (data.size() >= receivedAt + 8)
            record.bytesReceived = readAt<quint64>(data, receivedAt);
    }
}

template <typename Request>
QByteArray requestBytes(quint16 type, quint32 sequence, const Request &body)
{
    // The netlink header is 16 bytes, already aligned, so the body follows it without a gap, where
    // the kernel looks for it.
    struct {
        nlmsghdr header;
        Request request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = type;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request = body;
    return QByteArray(reinterpret_cast<const char *>(&message), sizeof message);
}

// Calls `visit` with each whole message until it answers false; a header
// that cannot be right ends the walk, as the next message cannot be found.
template <typename Visit>
void walkMessages(QByteArrayView bytes, Visit visit)
{
    qsizetype at = 0;
    while (at + qsizetype(sizeof(nlmsghdr)) <= bytes.size()) {
        const auto header = readAt<nlmsghdr>(bytes, at);
        const qsizetype length = header.nlmsg_len;
        // The lower bound also keeps the walk moving: a length of 0 would leave `at` where it is
        // for ever.
        if (length < qsizetype(NLMSG_HDRLEN) || at + length > bytes.size())
            return;
        if (!visit(header, bytes.sliced(at + NLMSG_HDRLEN, length - NLMSG_HDRLEN)))
            return;
        // Messages start at multiples of 4, so a length of 30 moves on by 32. That may step past
        // the end after the last message, which the loop's condition takes care of.
        at += NLMSG_ALIGN(length);
    }
}

// Extension n is asked for with bit n - 1: INET_DIAG_INFO is 2, so the mask is 1 << 1 = 2.
quint8 extensions(bool withInfo) { return withInfo ? quint8(1u << (INET_DIAG_INFO - 1)) : 0; }

} // namespace

std::optional<Record> parseRecord(QByteArrayView payload)
{
    if (payload.size() < qsizetype(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto msg = readAt<inet_diag_msg>(payload, 0);
    if (msg.idiag_family != AF_INET && msg.idiag_family != AF_INET6)
        return std::nullopt;
    Record r;
    r.family = msg.idiag_family;
    r.state = msg.idiag_state;
    r.port = ntohs(msg.id.idiag_sport);
    // For IPv4 the other 12 bytes stay zero, so comparing two records never meets leftover bytes.
    std::memcpy(r.address.data(), msg.id.idiag_src, msg.idiag_family == AF_INET6 ? 16 : 4);
    r.uid = msg.idiag_uid;
    r.inode = msg.idiag_inode;
    // The kernel gives the cookie as two 32-bit halves, the low one first: {5, 1} becomes
    // 0x100000005. The cast comes before the shift, since a 32-bit value cannot be shifted by 32.
    r.cookie = quint64(msg.id.idiag_cookie[1]) << 32 | msg.id.idiag_cookie[0];

    qsizetype at = NLMSG_ALIGN(sizeof(inet_diag_msg));
    while (at + qsizetype(sizeof(rtattr)) <= payload.size()) {
        const auto attr = readAt<rtattr>(payload, at);
        const qsizetype length = attr.rta_len;
        if (length < qsizetype(sizeof(rtattr)) || at + length > payload.size())
            break; // a broken attribute hides where the next one starts
        // The attribute's length counts its own 4-byte header, so a length of 5 leaves one byte of
        // data.
        readAttribute(r, attr.rta_type, payload.sliced(at + RTA_LENGTH(0), length - RTA_LENGTH(0)));
        at += RTA_ALIGN(length);
    }
    return r;
}

Parse parseMessages(QByteArrayView bytes, std::optional<quint32> sequence)
{
    Parse out;
    walkMessages(bytes, [&](const nlmsghdr &header, QByteArrayView payload) {
        // Passes over what is left of an earlier dump on the same socket, whose end message would
        // otherwise end this one too soon.
        if (sequence && header.nlmsg_seq != *sequence)
            return true;
        if (header.nlmsg_type == NLMSG_DONE) {
            out.done = true;
            return false;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            // An error code of 0 is an acknowledgement; anything else ends the dump.
            out.failed = payload.size() < qsizetype(sizeof(int)) || readAt<int>(payload, 0) != 0;
            return !out.failed;
        }
        // The older request form is answered under its own type.
        if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY || header.nlmsg_type == TCPDIAG_GETSOCK) {
            if (auto record = parseRecord(payload))
                out.records.append(*record);
        }
        return true;
    });
    return out;
}

QList<Record> parseNotifications(QByteArrayView bytes)
{
    QList<Record> out;
    walkMessages(bytes, [&](const nlmsghdr &header, QByteArrayView payload) {
        if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            if (auto record = parseRecord(payload))
                out.append(*record);
        }
        return true;
    });
    return out;
}

QByteArray request(int family, quint32 stateMask, bool withInfo, quint32 sequence)
{
    inet_diag_req_v2 body{};
    body.sdiag_family = quint8(family);
    body.sdiag_protocol = IPPROTO_TCP;
    // A mask with bit 10 set, 1 << 10, asks for listening sockets.
    body.idiag_states = stateMask;
    body.idiag_ext = extensions(withInfo);
    return requestBytes(SOCK_DIAG_BY_FAMILY, sequence, body);
}

QByteArray bothFamiliesRequest(quint32 stateMask, bool withInfo, quint32 sequence)
{
    // This form has no protocol field; the message type TCPDIAG_GETSOCK itself stands for TCP.
    inet_diag_req body{};
    body.idiag_family = AF_INET; // this form answers for IPv6 too
    body.idiag_states = stateMask;
    body.idiag_ext = extensions(withInfo);
    return requestBytes(TCPDIAG_GETSOCK, sequence, body);
}

quint32 nextSequence()
{
    static std::atomic<quint32> next{1};
    // Atomic, so threads asking at the same time get different numbers; after the largest value it
    // wraps round to 0.
    return next++;
}

UniqueFd openSocket()
{
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd.valid())
        return fd;
    // The limit holds for each receive, not for the dump as a whole, so a long dump that keeps
    // arriving is not cut off.
    const timeval patience{2, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return fd;
}

std::optional<QList<Record>> dump(int fd, const QByteArray &request, quint32 sequence)
{
    // The port id stays 0, which is the kernel's address on netlink.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel) != ssize_t(request.size()))
        return std::nullopt;
    QList<Record> records;
    QByteArray buffer(receiveBufferSize, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        // With MSG_TRUNC the call returns the datagram's full length even when the buffer holds
        // less, which is how the test below can tell that one was cut short.
        const ssize_t n = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), MSG_TRUNC,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || n > buffer.size())
            return std::nullopt; // an error, the time-out, or a datagram cut short
        if (from.nl_pid != 0)
            continue; // only the kernel answers
        total += n;
        if (total > dumpByteLimit)
            return std::nullopt;
        // Only the first n bytes belong to this datagram; the buffer is reused, and the rest is
        // uninitialised or left from an earlier one.
        Parse part = parseMessages(QByteArrayView(buffer.constData(), n), sequence);
        if (part.failed)
            return std::nullopt;
        records.append(std::move(part.records));
        // A dump usually spans several datagrams, so records pile up until the end message. An
        // empty list is thus a finished dump without sockets, unlike nullopt.
        if (part.done)
            return records;
    }
}

} // namespace Platform::InetDiag
