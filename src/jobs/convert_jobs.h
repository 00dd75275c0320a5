#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "conversion/name_template.h"
#include "jobs/job.h"
#include "jobs/job_processor.h"
#include "platform/shell.h"
#include "settings/setting_values.h"

namespace pictavor {

// Told when a batch run has ended normally (not when it was cancelled).
class ProgressListener {
  public:
    virtual ~ProgressListener() = default;
    // Called on the worker thread. Implementers must not wait for another
    // thread here (queue the work instead): the worker may be stopped by a
    // thread that waits for it.
    virtual void OnConversionEnd() = 0;
};

// The progress bar of a run: range 0..maximum, position = files started.
// Called on the worker thread; implementers must hand the values on without
// blocking (post them to their own thread, never wait for it).
class ProgressDisplay {
  public:
    virtual ~ProgressDisplay() = default;
    virtual void SetRange(std::int32_t maximum) = 0;
    virtual void SetPosition(std::int32_t position) = 0;
};

// Converts one file of the source folder with the batch's name template;
// true when the output was saved. The batch ignores the result.
using FileConverter = std::function<bool(const std::u16string& fileName, NameTemplate&)>;

// What the jobs of a run talk to. None of it is owned by the jobs; all of it
// must outlive the processor's run of them.
struct BatchConnections {
    JobProcessor* processor = nullptr;     // where the file jobs and the final job go
    ProgressDisplay* progress = nullptr;   // may be null: no display
    ProgressListener* listener = nullptr;  // may be null: nobody to tell
    SettingValues* settings = nullptr;     // null: the global store
    FileConverter convert;                 // empty: ConvertImageFile
    FolderOpener openFolder;               // empty: OpenFolder
};

// State shared by the jobs of one batch: its connections, its name template
// (one counter for all its files) and the run counters. Lives until the last
// job of the batch is gone (run or dropped by Cancel).
struct BatchRun {
    BatchRun(BatchConnections connections, std::u16string_view renameCommand)
        : connections(std::move(connections)), nameTemplate(renameCommand) {}
    const BatchConnections connections;
    NameTemplate nameTemplate;
    std::int32_t filesQueued = 0;   // file jobs queued by the batch
    std::int32_t filesStarted = 0;  // file jobs of the batch that have started
    bool foldersGiven = false;      // false when SourcePath or DestPath was empty
};

// One press of Convert: creates the destination folder, lists the source
// folder whole, queues one ConvertFileJob per file at priority 1, sets the
// progress range and queues a FinishJob at priority 2. A run whose source or
// destination folder is empty converts nothing and only reports its end.
class ConvertJob : public Job {
  public:
    explicit ConvertJob(BatchConnections connections) : connections_(std::move(connections)) {}
    void Run() override;

  private:
    BatchConnections connections_;
};

// Converts one file; advances the progress bar when it starts.
class ConvertFileJob : public Job {
  public:
    ConvertFileJob(std::u16string fileName, std::shared_ptr<BatchRun> run)
        : fileName_(std::move(fileName)), run_(std::move(run)) {}
    void Run() override;

  private:
    std::u16string fileName_;
    std::shared_ptr<BatchRun> run_;
};

// The end of a run: tells the listener, then opens the destination folder
// when NavigateAfterConversion is set.
class FinishJob : public Job {
  public:
    explicit FinishJob(std::shared_ptr<BatchRun> run) : run_(std::move(run)) {}
    void Run() override;

  private:
    std::shared_ptr<BatchRun> run_;
};

// Folder text as the jobs use it: backslashes become "/" (both separate
// folders in the stored settings) and one trailing "/" is removed, except
// from the root folder "/".
std::u16string NormalizeFolderText(std::u16string text);

}  // namespace pictavor
