/*
 * Fills the language folder of a test's program folder with the files and subfolders the test asks
 * for.
 */
#include "support/language_fixture.h"

#include <QDir>
#include <QFile>

namespace tarvex {

void LanguageFolderTest::WriteLanguageFile(const QString& fileName, const QByteArray& bytes) {
    const QDir folder(ProgramFolder() + QStringLiteral("/language"));
    // Creates the language folder itself and also succeeds when it exists, so a test can write
    // several files.
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    if (fileName.endsWith(u'/')) {
        ASSERT_TRUE(folder.mkpath(fileName));
        return;
    }
    QFile file(folder.filePath(fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace tarvex
