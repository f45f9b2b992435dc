#pragma once
// Work done on a few threads and handed to the caller in the order it was taken: an
// import's rows, then its photos. Each thread takes the next piece of work under one lock
// (so taking may read a shared source), does it with the lock released, and leaves the
// result; the caller takes the results in order with next(). Only a few results are ever
// ahead of the caller, so memory stays bounded however much work there is. The threads
// share nothing but the results.
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Exchange {

template <typename Job, typename Result>
class InOrder {
public:
    // Called under the lock: fills the thread's job with the next piece of work; false
    // when there is none left.
    using Take = std::function<bool(Job &job)>;
    // Called with the lock released, on the job just taken.
    using Work = std::function<void(Job &job, Result &result)>;

    InOrder(unsigned maxThreads, Take take, Work work)
        : take_(std::move(take)), work_(std::move(work)), threadCount_(threadsFor(maxThreads)),
          ahead_(2 * threadCount_)
    {
        for (size_t i = 0; i < threadCount_; ++i)
            threads_.emplace_back([this] { run(); });
    }
    ~InOrder()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    InOrder(const InOrder &) = delete;
    InOrder &operator=(const InOrder &) = delete;

    // The next result in the order the work was taken; false once every one has been handed over.
    bool next(Result &result)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        ready_.wait(hold, [this] { return done_.count(handedOver_) > 0 || (allTaken_ && handedOver_ == taken_); });
        const auto found = done_.find(handedOver_);
        if (found == done_.end())
            return false;
        result = std::move(found->second);
        done_.erase(found);
        ++handedOver_;
        room_.notify_all();
        return true;
    }

private:
    // One thread for every core but the caller's, at most `most`.
    static size_t threadsFor(unsigned most)
    {
        const unsigned cores = std::thread::hardware_concurrency();
        return qBound(1u, cores > 1 ? cores - 1 : 1u, qMax(1u, most));
    }

    void run()
    {
        Job job; // kept from one piece of work to the next, so its buffers are reused
        for (;;) {
            size_t number = 0;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                room_.wait(hold, [this] { return stop_ || allTaken_ || taken_ - handedOver_ < ahead_; });
                if (stop_ || allTaken_)
                    return;
                if (!take_(job)) {
                    allTaken_ = true;
                    ready_.notify_all();
                    return;
                }
                number = taken_++;
            }
            Result result;
            work_(job, result);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                done_.emplace(number, std::move(result));
            }
            ready_.notify_all();
        }
    }

    const Take take_;
    const Work work_;
    const size_t threadCount_;
    const size_t ahead_; // the most results done before the caller takes them
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::map<size_t, Result> done_;
    size_t taken_ = 0;      // pieces of work taken by a thread
    size_t handedOver_ = 0; // results taken by the caller
    bool allTaken_ = false;
    bool stop_ = false;
};

} // namespace Exchange
