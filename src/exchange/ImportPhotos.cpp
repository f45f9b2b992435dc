#include "ImportPhotos.h"

#include "core/Errors.h"
#include "core/Photos.h"

#include <QDir>
#include <QFileInfo>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Exchange {

namespace {

// The photos read on a few threads, in any order, and handed to the caller in the order of
// the cells; only a few are ever ahead of the caller, so that however many an import brings,
// only those are held at once. The threads share nothing but the photos read.
class ParallelPhotos {
public:
    ParallelPhotos(const QString &importedFile, const std::vector<PhotoCell> &cells, const PhotoReader &read)
        : importedFile_(importedFile), cells_(cells), read_(read), ahead_(2 * threadCount())
    {
        for (size_t i = 0; i < threadCount() && i < cells.size(); ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~ParallelPhotos()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    ParallelPhotos(const ParallelPhotos &) = delete;
    ParallelPhotos &operator=(const ParallelPhotos &) = delete;

    // The photo of the next cell, in order; called once for each cell.
    PreparedPhoto next()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        ready_.wait(hold, [this] { return done_.count(handedOver_) > 0; });
        const auto found = done_.find(handedOver_);
        PreparedPhoto photo = std::move(found->second);
        done_.erase(found);
        ++handedOver_;
        room_.notify_all();
        return photo;
    }

private:
    static constexpr unsigned MaxThreads = 3;

    static size_t threadCount()
    {
        const unsigned cores = std::thread::hardware_concurrency();
        return qBound(1u, cores > 1 ? cores - 1 : 1u, MaxThreads);
    }

    void work()
    {
        for (;;) {
            size_t number = 0;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                room_.wait(hold, [this] {
                    return stop_ || taken_ == cells_.size() || taken_ - handedOver_ < ahead_;
                });
                if (stop_ || taken_ == cells_.size())
                    return;
                number = taken_++;
            }
            const QString &cell = cells_[number].cell;
            PreparedPhoto photo = read_(photoFileOf(importedFile_, cell), cell);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                done_.emplace(number, std::move(photo));
            }
            ready_.notify_all();
        }
    }

    const QString importedFile_;
    const std::vector<PhotoCell> &cells_;
    const PhotoReader &read_;
    const size_t ahead_;    // the most photos read before the caller takes them
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::map<size_t, PreparedPhoto> done_;
    size_t taken_ = 0;      // cells given to a thread
    size_t handedOver_ = 0; // photos taken by the caller
    bool stop_ = false;
};

} // namespace

QString photoFileOf(const QString &importedFile, const QString &cell)
{
    return QFileInfo(importedFile).absoluteDir().filePath(cell);
}

PhotosEnd storePhotos(KeyedFile &file, const QString &importedFile, const std::vector<PhotoCell> &cells,
                      const PhotoReader &read, const std::function<bool(size_t done)> &progress,
                      QVector<RowProblem> *problems)
{
    ParallelPhotos photos(importedFile, cells, read);
    Photos store(file);
    for (size_t i = 0; i < cells.size(); ++i) {
        const PreparedPhoto prepared = photos.next();
        if (!prepared.ok()) {
            if (problems)
                problems->push_back({cells[i].line, photoCaption() + QStringLiteral(": ") + prepared.error});
        } else {
            store.put(cells[i].position, prepared.photo);
            if (Errors::code() != Errors::NoError)
                return PhotosEnd::Failed;
        }
        if (progress && !progress(i + 1))
            return PhotosEnd::Cancelled;
    }
    return PhotosEnd::Done;
}

} // namespace Exchange
