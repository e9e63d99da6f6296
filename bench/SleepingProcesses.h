#pragma once

// A crowd of `sleep` processes the benchmark starts itself, in one process
// group of their own, and ends (only them) when it goes.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

class SleepingProcesses {
public:
    // `extraArguments` lengthens each command line (a long argument area).
    explicit SleepingProcesses(int count, int extraArguments = 0)
    {
        std::vector<std::string> storage{"sleep", "3600"};
        for (int i = 0; i < extraArguments; ++i)
            storage.push_back(std::string(60, '0') + std::to_string(i % 10) + "e-9s"); // a few nanoseconds each
        std::vector<char *> argv;
        for (std::string &s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        pids_.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, group_); // 0 for the first: it leads the group
            pid_t pid = -1;
            const int rc = ::posix_spawnp(&pid, "sleep", nullptr, &attributes, argv.data(), environ);
            posix_spawnattr_destroy(&attributes);
            if (rc != 0)
                break;
            if (group_ == 0)
                group_ = pid;
            pids_.push_back(pid);
        }
    }
    ~SleepingProcesses()
    {
        if (group_ > 0)
            ::kill(-group_, SIGKILL);
        for (const pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }
    SleepingProcesses(const SleepingProcesses &) = delete;
    SleepingProcesses &operator=(const SleepingProcesses &) = delete;

    int count() const { return int(pids_.size()); }

private:
    pid_t group_ = 0;
    std::vector<pid_t> pids_;
};
