#include "app/conversion_checks.h"

#include <QFile>

#include "app/conversion_controller.h"
#include "app/output_format_menu.h"
#include "app/output_path.h"
#include "convert/chapters.h"
#include "convert/existing_output.h"
#include "convert/file_marks.h"
#include "convert/same_file.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/user_prompts.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "media/media_session.h"
#include "settings/settings_store.h"

namespace tarvex {

namespace {

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The session's segments in the list's order as named parts; a segment whose name was emptied
// is called as a new one would be.
std::vector<Chapter> SegmentParts(const MediaSession& session, const LanguageManager& language) {
    std::vector<Chapter> parts;
    for (const Segment& segment : session.Segments()) {
        QString name = segment.name.trimmed();
        if (name.isEmpty()) {
            name = language.GetString(IDS_SEGMENT_DEFAULT_NAME)
                       .arg(static_cast<int>(parts.size()) + 1);
        }
        parts.push_back({segment.start, segment.end, name.toStdString()});
    }
    return parts;
}

// The segments as parts to convert; none while a conversion runs, without a file or segments.
std::optional<std::vector<Chapter>> SegmentsToConvert(const ConversionChecks& at) {
    if (at.conversion.IsBusy() || at.session.Path().isEmpty())
        return std::nullopt;
    std::vector<Chapter> parts = SegmentParts(at.session, at.language);
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// One file of the session's marked range, or of `parts` joined when given.
std::optional<ConversionJob> PrepareFileConversion(const ConversionChecks& at,
                                                   const QString& output,
                                                   const std::vector<Chapter>* parts) {
    if (at.session.Path().isEmpty()) {
        Prompts().ShowMessage(at.window, "Please open a Media file first!", "Error",
                              UserPrompts::Icon::None);
        return std::nullopt;
    }
    ConversionJob job;
    job.output = output;
    ConversionRequest& request = job.request;
    request.input = LocalPath(at.session.Path());
    request.start = at.session.StartMark();
    request.end = at.session.EndMark();
    // The end mark where the file ends takes the file to its last sample.
    request.toTheEnd = at.session.EndMark() >= at.session.Duration();
    request.output = LocalPath(output);
    request.audioStream = at.session.AudioStream();
    request.format = ReadOutputFormat(at.settings);
    request.marks = ChapterMarks(at.session.Chapters(), request.start, *request.end);
    // Segments are written in the list's order, one after the other, each a named part; each
    // holds a sample at least, as the list keeps them.
    if (parts != nullptr)
        JoinParts(request, *parts, parts->back().end >= at.session.Duration());
    if (const ConversionResult range =
            parts != nullptr ? ConversionResult::Done
                             : CheckRange(at.session.StartMark(), at.session.EndMark());
        range != ConversionResult::Done) {
        Prompts().ShowMessage(at.window,
                              QString::fromStdString(ConversionMessage({range, {}}, request)),
                              "Error", UserPrompts::Icon::None);
        return std::nullopt;
    }
    // Nothing can be written without a name; said at once rather than after a whole conversion,
    // and after the marks, as the checks go in the order the window shows them.
    if (output.isEmpty()) {
        Prompts().ShowMessageModeless(at.window,
                                      QString::fromStdString(ConversionMessage(
                                          {ConversionResult::CannotCreateOutput, {}}, request)),
                                      QStringLiteral("Error"), UserPrompts::Icon::Error);
        return std::nullopt;
    }
    // Asked before the question about replacing it: the answer Yes would destroy the source.
    if (IsSameFile(request.input, request.output)) {
        Prompts().ShowMessage(at.window,
                              output + " " + at.language.GetString(IDS_MESSAGE_SAME_FILE),
                              at.language.GetString(IDS_MESSAGE_ERROR), UserPrompts::Icon::Error);
        return std::nullopt;
    }
    // The old file is replaced only by a finished new one: a source that cannot be read must not
    // cost the user the file.
    const std::vector<WrittenFile> ownFiles = ReadWrittenFiles(at.settings);
    if (FileExists(output)) {
        // A film typed as the output by mistake: Enter must not destroy it.
        const bool foreign = HoldsOtherThanWav(request.output);
        QString question =
            output + " " +
            at.language.GetString(foreign ? IDS_MESSAGE_NOT_WAV_FILE : IDS_MESSAGE_FILE_EXIST);
        // Where no trash can keep the old file a Yes cannot be undone: said, and No is Enter.
        const bool noWayBack =
            !IsUnchangedOwnFile(ownFiles, request.output) && !TrashCanTake(output);
        if (noWayBack)
            question += "\n" + at.language.GetString(IDS_MESSAGE_NO_TRASH);
        if (!Prompts().AskYesNo(at.window, question, at.language.GetString(IDS_MESSAGE_WARNING),
                                foreign || noWayBack)) {
            return std::nullopt;
        }
        // The preview stays usable while the question is up: the media may have been closed or
        // another conversion started meanwhile.
        if (at.conversion.IsBusy() || LocalPath(at.session.Path()) != request.input)
            return std::nullopt;
    }
    // So that a wrong Yes can be undone: the old file goes to the trash when the new one takes
    // its place, not before.
    request.replaceHooks = std::make_shared<TrashReplacedFiles>(ownFiles);
    CreateMusicFolderFor(output);
    return job;
}

// A row of files, one per part, in a folder the user picks with a dialog titled by the menu item
// `commandId`: the rules of every batch (one question naming a file that is not a WAV file
// first, how many others it would replace, the trash).
std::optional<ConversionJob> PreparePartBatch(const ConversionChecks& at,
                                              const std::vector<Chapter>& chapters, int commandId,
                                              const QString& output) {
    QString title = at.language.GetMenuText(commandId);
    if (title.isEmpty())
        title = QStringLiteral("Convert each part");
    title.remove(QStringLiteral("..."));
    ConversionJob batch;
    batch.output = Prompts().GetExistingDirectory(
        at.window, title, at.settings.ChapterFolder(BrowseFolderFor(output)));
    if (batch.output.isEmpty())
        return std::nullopt;
    at.settings.SetChapterFolder(batch.output);
    const std::vector<std::string> names = ChapterFileNames(chapters);
    // The question names a file that is not a WAV file when there is one (a text under a chapter's
    // name, or a link to one), else the first file it would replace.
    QString existing;
    QString foreign;
    int replaced = 0;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const QString path = batch.output + "/" + QString::fromStdString(names[i]);
        if (FileExists(path) && ++replaced == 1)
            existing = path;
        if (foreign.isEmpty() && HoldsOtherThanWav(LocalPath(path)))
            foreign = path;
        batch.items.push_back({chapters[i].start, chapters[i].end, LocalPath(path),
                               chapters[i].end >= at.session.Duration(), chapters[i].title});
    }
    if (!foreign.isEmpty())
        existing = foreign;
    // One question for the batch; its default answer is No where a file is not a WAV file, or
    // where no trash can keep the old files (all of them lie in the one folder).
    if (!existing.isEmpty()) {
        QString question = existing + " " + at.language.GetString(IDS_MESSAGE_FILE_EXIST);
        const bool noWayBack =
            !IsUnchangedOwnFile(ReadWrittenFiles(at.settings), LocalPath(existing)) &&
            !TrashCanTake(existing);
        // Yes answers for every file the row would replace, not only the one named.
        if (replaced > 1)
            question += "\n" + at.language.GetString(IDS_MESSAGE_MORE_FILES).arg(replaced - 1);
        if (noWayBack)
            question += "\n" + at.language.GetString(IDS_MESSAGE_NO_TRASH);
        if (!Prompts().AskYesNo(at.window, question, at.language.GetString(IDS_MESSAGE_WARNING),
                                HoldsOtherThanWav(LocalPath(existing)) || noWayBack)) {
            return std::nullopt;
        }
    }
    if (at.conversion.IsBusy() || at.session.Path().isEmpty())
        return std::nullopt;  // the preview stayed usable while the question was up
    batch.request.input = LocalPath(at.session.Path());
    batch.request.audioStream = at.session.AudioStream();
    batch.request.format = ReadOutputFormat(at.settings);
    batch.request.replaceHooks =
        std::make_shared<TrashReplacedFiles>(ReadWrittenFiles(at.settings));
    return batch;
}

}  // namespace

std::optional<ConversionJob> PrepareConversion(const ConversionChecks& at, const QString& output) {
    return PrepareFileConversion(at, output, nullptr);
}

std::optional<ConversionJob> PrepareJoinedSegments(const ConversionChecks& at,
                                                   const QString& output) {
    const std::optional<std::vector<Chapter>> parts = SegmentsToConvert(at);
    return parts ? PrepareFileConversion(at, output, &*parts) : std::nullopt;
}

std::optional<ConversionJob> PrepareChapterBatch(const ConversionChecks& at,
                                                 const QString& output) {
    if (at.conversion.IsBusy() || at.session.Path().isEmpty())
        return std::nullopt;
    const std::vector<Chapter> chapters =
        ChaptersWithin(at.session.Chapters(), at.session.StartMark(), at.session.EndMark());
    if (chapters.empty()) {
        Prompts().ShowMessage(at.window, "No chapter lies between the Start Time and the End Time.",
                              "Error", UserPrompts::Icon::None);
        return std::nullopt;
    }
    return PreparePartBatch(at, chapters, IDM_CONVERT_CHAPTERS, output);
}

std::optional<ConversionJob> PrepareSegmentBatch(const ConversionChecks& at,
                                                 const QString& output) {
    const std::optional<std::vector<Chapter>> parts = SegmentsToConvert(at);
    return parts ? PreparePartBatch(at, *parts, IDM_CONVERT_SEGMENTS, output) : std::nullopt;
}

}  // namespace tarvex
