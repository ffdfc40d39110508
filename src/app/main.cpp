// Tarvex: extracts the sound of a media file between two marks into a PCM WAV file.
#include <QApplication>
#include <clocale>

#include "app/converter_app.h"
#include "language_manager.h"

int main(int, char** argv) {
    // The program reads no arguments: Qt is given the program name only.
    int argc = 1;
    char* args[] = {argv[0], nullptr};
    QApplication application(argc, args);
    std::setlocale(LC_NUMERIC, "C");
    tarvex::theApp.InitInstance();
    return 0;
}
