#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace Core {

// A process's arguments the way the kernel keeps them: one block in which
// each argument ends with a NUL byte. The block is kept whole, one
// allocation shared by every copy of a snapshot, and split into words only
// where a caller needs them; one string per argument would cost many times
// the block for programs with long command lines.
class ArgumentArea {
public:
    ArgumentArea() = default;
    // Built from words (records made by hand, tests).
    ArgumentArea(const QStringList &arguments);
    ArgumentArea(std::initializer_list<QString> arguments);

    // The block as read from the kernel: an empty argument inside it is
    // kept, the run of NUL bytes after the last argument adds nothing, and
    // a last argument without its NUL counts.
    static ArgumentArea fromKernel(QByteArrayView area);

    bool isEmpty() const { return area_.isEmpty(); }
    // The number of arguments.
    qsizetype count() const;
    // The program as it was launched: the first argument; empty when none.
    QString first() const;
    // Every argument, decoded as UTF-8 with invalid sequences replaced.
    QStringList toList() const;
    // The block, each argument followed by a NUL byte.
    const QByteArray &bytes() const { return area_; }

    // One block shared by two copies is equal without a look at its bytes:
    // the probe hands out the same block pass after pass, and every pass
    // compares them.
    friend bool operator==(const ArgumentArea &a, const ArgumentArea &b)
    {
        return a.area_.isSharedWith(b.area_) || a.area_ == b.area_;
    }

private:
    QByteArray area_;
};

size_t qHash(const ArgumentArea &arguments, size_t seed = 0) noexcept;

} // namespace Core
