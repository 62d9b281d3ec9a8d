#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("Quillmark");
    window.resize(390, 844);
    window.show();
    return app.exec();
}
