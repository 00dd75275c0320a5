#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "conversion/convert_image_file.h"
#include "conversion/name_template.h"
#include "jobs/job.h"
#include "jobs/job_processor.h"
#include "platform/shell.h"
#include "settings/setting_values.h"

namespace pictavor {

// Why a run could not convert what its folders hold.
enum class RunProblem {
    kNone,
    kNoFolders,              // the source or the destination folder text is empty
    kSourceMissing,          // the source folder does not exist or is not a folder
    kDestinationNotCreated,  // the destination folder could not be created
    kPathTooLong,            // a folder path is longer than the platform allows
};

// The longest path the platform opens, in bytes of UTF-8 (PATH_MAX less its
// terminating zero).
inline constexpr std::size_t kMaxPathBytes = 4095;

// What a run found before converting: how many files its source folder
// lists, or why it cannot convert them.
struct RunStart {
    std::int32_t files = 0;
    RunProblem problem = RunProblem::kNone;
};

// What became of one file of a run.
struct FileReport {
    std::int32_t index = 0;  // the file's place in the listing, from 0
    std::u16string fileName;
    std::u16string folder;   // relative to the source folder; "" for the folder itself
    bool converted = false;  // its output was saved (or would be, in a dry run)
    ConversionOutcome outcome;
    std::int64_t milliseconds = 0;  // from its start to its end
    // Outputs that two files of the run were named to: the later file's
    // output replaced the earlier one's. Relative to the source folder.
    std::u16string replacedBy;  // on the earlier file: the later source
    std::u16string replaces;    // on the later file: the earlier source
};

// One file of a run's listing.
struct BatchFile {
    SourceFile file;
    // The {counter} value for this file; -1 takes the batch's running
    // counter, which only files that load advance.
    std::int32_t counter = -1;
    // Set for an entry of a given list that names no file the run may
    // convert: why (reported at its place in the listing, never converted).
    std::string refusal;
};

// Lists what a run converts, in the order it names them.
using FileLister = std::function<std::vector<BatchFile>(const std::filesystem::path& source)>;

// Told how a batch run goes: its start, each file in listing order, and its
// normal end (not a cancellation). Called on the worker thread or on a thread
// beside it, one call at a time. Implementers must not wait for another
// thread here (queue the work instead): the worker may be stopped by a thread
// that waits for it.
class ProgressListener {
  public:
    virtual ~ProgressListener() = default;
    virtual void OnConversionEnd() = 0;
    // Before any file of the run converts.
    virtual void OnRunStart(const RunStart&) {}
    // After each file, whether or not it converted.
    virtual void OnFileDone(const FileReport&) {}
    // The run stopped early: its first files all failed to be written for
    // one reason (the destination cannot be written), so the others would
    // fail the same way. `reason` is the system's ("permission denied").
    // Files not started are neither converted nor reported; the run then
    // ends as usual.
    virtual void OnRunStopped(const std::string& /*reason*/) {}
};

// How many files in a row, from the start of a run and before any is saved,
// fail to be written for one reason before the run stops.
inline constexpr std::int32_t kWriteFailuresBeforeStop = 5;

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
    // Empty: each file is loaded, named and saved by the batch itself, up to
    // `jobs` files at once. Set: it converts each file whole, one at a time.
    FileConverter convert;
    FolderOpener openFolder;  // empty: OpenFolder
    FileLister list;  // empty: the source folder's files (with ReadFromSubfolders, its tree's)
    ConversionOptions conversion;
    // Files converted at once; 0: PICTAVOR_JOBS when it holds a number above
    // 0, otherwise the cores this process may use. With more than one, one
    // file more may be going, waiting for its turn to be named.
    std::int32_t jobs = 0;
    // "~", "~/..." and relative folder texts are taken from the home folder:
    // a desktop program's working folder is wherever its launcher left it.
    bool foldersFromHome = false;
};

// State shared by the jobs of one batch: its connections, the settings as
// they were when the batch was made (changes made during the run apply to the
// next one), its name template (one counter for all its files) and the run
// counters. Lives until the last job of the batch is gone (run or dropped by
// Cancel).
struct BatchRun {
    BatchRun(BatchConnections connections, const SettingValues& snapshot);
    const BatchConnections connections;
    SettingValues settings;
    OutputOptions output;  // read from `settings` when the run starts
    NameTemplate nameTemplate;
    std::int32_t filesQueued = 0;     // file jobs queued by the batch
    std::int32_t filesStarted = 0;    // file jobs of the batch that have started
    bool foldersGiven = false;        // false when SourcePath or DestPath was empty
    bool sameFolder = false;          // the outputs go into the source folder
    std::size_t fileSlots = 1;        // files going at once
    std::uint64_t clearsAtStart = 0;  // the processor's Clears() when the run began

    // Files in flight are named and reported one after another in listing
    // order; these say whose turn it is.
    std::mutex turnLock;
    std::condition_variable turnChanged;
    std::int32_t nextToName = 0;
    std::int32_t nextToReport = 0;
    std::map<std::int32_t, FileReport> unreported;  // ended before their turn
    bool reporting = false;                         // a thread is reporting
    // Per output path, the files named to it and not saved yet, in listing
    // order: a later file saves only after the earlier ones, so it is the
    // one that stays.
    std::map<std::filesystem::path, std::deque<std::int32_t>> unsaved;
    // A dry run writes nothing: the outputs it names count as existing.
    std::set<std::filesystem::path> named;
    // Per output path, the last file named to it (its index and source),
    // for telling which outputs replace those of earlier files.
    std::map<std::filesystem::path, std::pair<std::int32_t, std::u16string>> claimed;
    // Writes that failed for one reason from the start, none saved yet; the
    // run stops (no file starts) once there are kWriteFailuresBeforeStop.
    std::int32_t writeFailures = 0;
    std::string writeFailure;
    bool anySaved = false;
    std::atomic<bool> stopped{false};
    // Files given a slot after the stop: they pass their turns unreported.
    std::set<std::int32_t> notStarted;
    // Earlier files whose outputs a later file replaced: index -> its source.
    std::map<std::int32_t, std::u16string> replacedBy;
    // Per file, the next later file whose predicted output is the same (-1:
    // none): its report waits until that file is named, so that it can say
    // whether its output stayed.
    std::vector<std::int32_t> reportAfterNamed;
};

// One press of Convert: takes the snapshot of the settings when made; when
// run, creates the destination folder, lists the source folder whole, queues
// one ConvertFileJob per file at priority 1, sets the progress range and
// queues a FinishJob at priority 2. A run whose source or destination folder
// is empty converts nothing and only reports its end.
class ConvertJob : public Job {
  public:
    explicit ConvertJob(BatchConnections connections);
    void Run() override;

    // The settings the run will use (its folders resolved as it uses them).
    SettingValues& Settings() { return run_->settings; }

  private:
    std::shared_ptr<BatchRun> run_;
};

// Converts one file beside the worker once a slot of the batch is free;
// advances the progress bar when it starts. `index` is its place in the
// listing.
class ConvertFileJob : public Job {
  public:
    ConvertFileJob(BatchFile file, std::int32_t index, std::shared_ptr<BatchRun> run)
        : file_(std::move(file)), index_(index), run_(std::move(run)) {}
    void Run() override;

  private:
    BatchFile file_;
    std::int32_t index_;
    std::shared_ptr<BatchRun> run_;
};

// The end of a run: waits for the files in flight, tells the listener, then
// opens the destination folder when NavigateAfterConversion is set.
class FinishJob : public Job {
  public:
    explicit FinishJob(std::shared_ptr<BatchRun> run) : run_(std::move(run)) {}
    void Run() override;

  private:
    std::shared_ptr<BatchRun> run_;
};

// Folder text as the jobs use it: one trailing "/" is removed, except from
// the root folder "/". A backslash is an ordinary file-name character on this
// platform and stays as typed, so the listing, the guards and the reads all
// name the same folder.
std::u16string NormalizeFolderText(std::u16string text);

// A folder text as a desktop user means it: normalised as above, with "~" and
// "~/..." naming the home folder and a relative text taken from it. An empty
// text stays empty.
std::u16string FolderFromHome(std::u16string text);

// How many of `files` the run of `settings` would replace by its outputs
// (overwriting): an output path that is the same file as a listed source,
// whatever path reaches it. Each file's output name is predicted by the
// batch's own naming in listing order; every file counts as loading (the
// counter advances for files that will not decode) and "{bpp}" takes the
// requested depth (24 when the depth is kept), so names built on those are
// an estimate.
std::int32_t CountReplacedSourceFiles(const std::vector<BatchFile>& files, SettingValues& settings);

// The output path each of `files` would be named to, predicted as above.
std::vector<std::filesystem::path> PredictOutputPaths(const std::vector<BatchFile>& files,
                                                      SettingValues& settings);
// The same for the run's own listing of the source folder (ListRunFiles).
std::int32_t CountReplacedSourceFiles(SettingValues& settings);

// The batch's name template text: the stored one, or the default when it
// is empty.
std::u16string RenameCommandOf(SettingValues& settings);

// The folder texts of a run's snapshot as the per-file conversion reads
// them: normalised, and with `fromHome` taken from the home folder.
void ResolveFolders(SettingValues& snapshot, bool fromHome);

// What a run of `settings` lists when no lister is given: the files directly
// in the source folder, and with ReadFromSubfolders those of its subfolders
// (see ListTree).
std::vector<BatchFile> ListRunFiles(SettingValues& settings);

}  // namespace pictavor
