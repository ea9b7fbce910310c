#include "savedlogloader.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace std::chrono_literals;

// A day's log at 1 s opens within this; a longer reading shows its progress.
constexpr std::chrono::milliseconds QuietReading = 1s;
// The bar counts per mille of the file's bytes: a file's size does not fit
// the bar's int.
constexpr int ProgressSteps = 1000;

} // namespace

namespace SavedLogLoader {

ReadingsLogReader::Result Load(QWidget *parent, const QString &path, const ReadingsLogReader::RowSink &sink)
{
    QProgressDialog progress(QCoreApplication::translate("SavedLogLoader", "正在读取采集记录…"),
                             QCoreApplication::translate("SavedLogLoader", "取消"), 0, ProgressSteps, parent);
    progress.setObjectName(QStringLiteral("logProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(static_cast<int>(QuietReading.count()));
    progress.setAutoClose(false);
    const auto step = [&progress](qint64 done, qint64 total) {
        // setValue lets the dialog's events run: it shows, and 取消 is heard.
        if (total > 0)
            progress.setValue(static_cast<int>(done * ProgressSteps / total));
        return !progress.wasCanceled();
    };
    return ReadingsLogReader::Read(path, sink, step);
}

// The traces grow by reallocation while a log is read; glibc keeps the
// buffers they outgrew (and the rows' temporaries) in the heap, resident,
// once its threshold for returning large blocks has risen. A day's log
// would hold half its chart again in freed memory.
void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace SavedLogLoader
