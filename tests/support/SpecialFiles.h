// Things other than regular files, put where the program expects one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A FIFO at path.
void MakeFifo(const std::string& path);
// A Unix socket bound at path (the entry stays, nobody listens).
void MakeSocket(const std::string& path);

// Watches a FIFO while a test reads what is in its place. Code that blocks in open() on it
// would wait for ever for a writer; after a few seconds this opens it for writing, which sets
// the reader free, and remembers that it had to.
class FifoRescue {
public:
    explicit FifoRescue(std::string path);
    ~FifoRescue();
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    bool Rescued() const { return rescued_; }

private:
    std::string path_;
    std::mutex lock_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::atomic<bool> rescued_{false};
    std::thread watcher_;
};
