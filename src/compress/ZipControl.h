#pragma once
// Progress and cancel shared by one zip or unzip call and the threads it runs.
//
// Worker threads add what they finished with FileDone/AddBytes (lock-free counters); only the
// thread that runs the call hands the progress to the handler, through Report, at most every
// kReportInterval and once more at the end. Cancel may come from any thread.
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

struct TZipProgress {
    qint64 FilesDone = 0;
    qint64 FilesTotal = 0;
    qint64 BytesDone = 0;
    qint64 BytesTotal = 0;
    QString CurrentFile; // entry name (zip) or archive entry (unzip) last started
};

namespace zipengine {

class ZipControl {
public:
    static constexpr std::chrono::milliseconds kReportInterval{50};

    void SetHandler(std::function<void(const TZipProgress&)> handler) { fHandler = std::move(handler); }

    // Sets the totals of the call and forgets the counts of the last one.
    void Start(qint64 filesTotal, qint64 bytesTotal) {
        fFilesDone = 0;
        fBytesDone = 0;
        {
            std::lock_guard<std::mutex> lock(fNameMutex);
            fCurrent.clear();
        }
        fFilesTotal = filesTotal;
        fBytesTotal = bytesTotal;
        fLastReport = std::chrono::steady_clock::time_point{};
    }
    // Counts start again from zero (a run that has to begin anew), totals stay.
    void ResetCounts() {
        fFilesDone = 0;
        fBytesDone = 0;
    }
    void SetCurrent(const QString& name) {
        std::lock_guard<std::mutex> lock(fNameMutex);
        fCurrent = name;
    }
    void AddBytes(qint64 bytes) { fBytesDone.fetch_add(bytes, std::memory_order_relaxed); }
    void FileDone() { fFilesDone.fetch_add(1, std::memory_order_relaxed); }

    // Calls the handler when the last report is older than kReportInterval, or always when
    // `force`. Only on the thread that runs the call.
    void Report(bool force = false) {
        if (!fHandler)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - fLastReport < kReportInterval)
            return;
        fLastReport = now;
        TZipProgress progress;
        progress.FilesDone = fFilesDone.load(std::memory_order_relaxed);
        progress.FilesTotal = fFilesTotal;
        progress.BytesDone = fBytesDone.load(std::memory_order_relaxed);
        progress.BytesTotal = fBytesTotal;
        {
            std::lock_guard<std::mutex> lock(fNameMutex);
            progress.CurrentFile = fCurrent;
        }
        fHandler(progress);
    }

    void Cancel() { fCancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return fCancelled.load(std::memory_order_relaxed); }
    void ClearCancel() { fCancelled.store(false, std::memory_order_relaxed); }

private:
    std::function<void(const TZipProgress&)> fHandler;
    std::atomic<qint64> fFilesDone{0};
    std::atomic<qint64> fBytesDone{0};
    qint64 fFilesTotal = 0;
    qint64 fBytesTotal = 0;
    std::mutex fNameMutex;
    QString fCurrent;
    std::chrono::steady_clock::time_point fLastReport{};
    std::atomic<bool> fCancelled{false};
};

} // namespace zipengine
