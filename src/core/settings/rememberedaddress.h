#pragma once

#include <QObject>
#include <QString>

class GatewayLink;

// The program's gateway address across runs: loaded into the link at
// start-up, written back as soon as the operator settles on another, and at
// the end. A tool that names its gateway on the command line makes none, so
// its address is that run's alone.
class RememberedAddress final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RememberedAddress)
public:
    // The text shown when nothing is remembered; nobody's choice, so never
    // written back.
    static const QString NoAddress;

    explicit RememberedAddress(GatewayLink &link, QObject *parent = nullptr);
    // Writes back the address to remember.
    ~RememberedAddress() override;

    // Makes the remembered address the link's and returns the text the
    // address edit shows. A stored value that cannot be used is described in
    // *problem (start-up reports it).
    QString load(QString *problem = nullptr);
    // The edit still held text that had not settled when the window closed:
    // that text is the one settled on, though no link follows it any more.
    void typedAtClose(const QString &text);

private:
    GatewayLink &m_link;
    // The settled text when it can be used; empty writes nothing back.
    QString m_toStore;
};
