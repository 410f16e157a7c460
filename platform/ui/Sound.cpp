#include "platform/ui/Sound.h"

#include "platform/sys/Approval.h"
#include "platform/sys/Paths.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/SaveFile.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>

namespace ui {

SoundService::~SoundService() = default;

namespace {
// "The sound file "…" is not played: <reason>."
QString notPlayed(const QString& path, const QString& reason) {
  return QStringLiteral("The sound file \"%1\" is not played: %2.").arg(path, reason);
}
}  // namespace

bool isWav(const QByteArray& data) {
  return data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WAVE";
}

QByteArray readWavFile(const QString& path, QString* why) {
  const auto fail = [&](const QString& reason) {
    if (why) *why = notPlayed(path, reason);
    return QByteArray();
  };
  if (path.isEmpty()) return fail(QStringLiteral("no file is named"));
  // Opened once: what is read is what was judged, and a FIFO or device
  // put at the name is refused before anything waits on it.
  const int fd = sys::openSavedFile(path);
  if (fd < 0) {
    const int err = errno;
    return fail(sys::whyNotRead(path, err));
  }
  QFile f;
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(f.errorString());
  }
  const QString tooLarge = QStringLiteral("it holds more than %1 MB").arg(kMaxSoundBytes / (1024 * 1024));
  if (f.size() > kMaxSoundBytes) return fail(tooLarge);
  const QByteArray data = f.read(kMaxSoundBytes + 1);
  if (f.error() != QFileDevice::NoError) return fail(f.errorString());
  if (data.size() > kMaxSoundBytes) return fail(tooLarge);
  if (!isWav(data)) return fail(QStringLiteral("it is not a WAV file"));
  return data;
}

// ---- recording service ---------------------------------------------------------

void RecordingSoundService::beep(Sound kind) {
  Call c;
  c.kind = Call::Beep;
  c.sound = kind;
  calls_.append(c);
}

bool RecordingSoundService::playWav(const QString& path, bool loop, QString* why) {
  Call c;
  c.kind = Call::PlayWav;
  c.path = path;
  c.loop = loop;
  calls_.append(c);
  playing_ = !readWavFile(path, why).isEmpty();
  return playing_;
}

void RecordingSoundService::stop() {
  Call c;
  c.kind = Call::Stop;
  calls_.append(c);
  playing_ = false;
}

QList<Sound> RecordingSoundService::beeps() const {
  QList<Sound> out;
  for (const Call& c : calls_) {
    if (c.kind == Call::Beep) out.append(c.sound);
  }
  return out;
}

void RecordingSoundService::clear() {
  calls_.clear();
  playing_ = false;
}

// ---- the system's service ------------------------------------------------------
//
// Linux has no sound per message-box kind and no standard call that plays a
// file, so WAV files are handed to a command-line player (pw-play, paplay,
// aplay: the system's first, sys::approval::systemProgram), and each beep
// kind is a short tone of its own, written once as a WAV file into the
// runtime folder. A WAV file the program is asked to play is read once and
// the player gets a copy of that reading in a scratch folder of the runtime
// folder, kept while it plays. Without a player the beep falls back to
// QApplication::beep() and a file is not played (the caller is told why); a
// player passed over (others can change it) is said once a run, by the
// first beep or in why the first file is not played. A player that fails
// at once (no audio device) ends a loop instead of restarting it.

namespace {

const char* const kPlayerNotUsed =
    "Sounds are not played: %1. A sound player starts only when nobody but you or the system can change it.";

// The player and its arguments; `notUsed` says which players were passed
// over and why.
QString findPlayer(QStringList* args, QString* notUsed) {
  const sys::approval::SystemProgram player = sys::approval::systemProgram(
      {QStringLiteral("pw-play"), QStringLiteral("paplay"), QStringLiteral("aplay")});
  *notUsed = player.notUsed;
  args->clear();
  if (player.path.endsWith(QLatin1String("/aplay"))) args->append(QStringLiteral("-q"));
  return player.path;
}

// A mono 16-bit tone with short fades, as a WAV file's bytes.
QByteArray toneWav(double hz, int ms) {
  const int rate = 22050;
  const int samples = rate * ms / 1000;
  const int fade = rate / 200;
  QByteArray data(samples * 2, '\0');
  for (int i = 0; i < samples; ++i) {
    double amp = 0.4;
    if (i < fade) amp *= double(i) / fade;
    if (samples - i < fade) amp *= double(samples - i) / fade;
    const auto v = static_cast<qint16>(amp * 32767 * std::sin(2 * M_PI * hz * i / rate));
    qToLittleEndian<qint16>(v, data.data() + 2 * i);
  }
  QByteArray out;
  auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian<quint32>(v, b); out.append(b, 4); };
  auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian<quint16>(v, b); out.append(b, 2); };
  out.append("RIFF");
  u32(36 + data.size());
  out.append("WAVEfmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.append("data");
  u32(data.size());
  out.append(data);
  return out;
}

}  // namespace

QString writeToneFile(const QString& name, double hz, int ms, QString* error) {
  const QString folder = sys::runtimeDir(error);
  if (folder.isEmpty()) return QString();
  const QString file = sys::joinPath(folder, name);
  // The folder is this user's alone (runtimeDir refuses one that is not) and
  // the name is the program's own, never a setting's: a file in it is one
  // written here, and the player may be handed its path.
  if (QFileInfo(file).isFile() && !QFileInfo(file).isSymLink()) return file;
  const QByteArray wav = toneWav(hz, ms);
  std::string problem;
  if (!sys::writePrivateFile(QFile::encodeName(file).toStdString(), wav.toStdString(), &problem)) {
    if (error) *error = QString::fromLocal8Bit(problem);
    return QString();
  }
  return file;
}

namespace {

class SystemSoundService : public SoundService {
 public:
  ~SystemSoundService() override { stop(); }

  void beep(Sound kind) override {
    if (kind == Sound::None) return;
    QStringList args;
    QString notUsed;
    const QString player = findPlayer(&args, &notUsed);
    if (player.isEmpty() && !notUsed.isEmpty() && sys::approval::firstTelling(notUsed)) {
      // Said once a run; this box sounds nothing.
      messageBox(QString::fromUtf8(kPlayerNotUsed).arg(notUsed), QString(), Icon::Warning, Buttons::Ok, Sound::None);
    }
    const QString tone = player.isEmpty() ? QString() : toneFile(kind);
    if (tone.isEmpty()) {
      QApplication::beep();
      return;
    }
    QProcess beeper;
    beeper.setProgram(player);
    beeper.setArguments(args << tone);
    sys::approval::prepareStart(beeper);
    beeper.setStandardInputFile(QProcess::nullDevice());
    beeper.setStandardOutputFile(QProcess::nullDevice());
    beeper.setStandardErrorFile(QProcess::nullDevice());
    beeper.startDetached();
  }

  bool playWav(const QString& path, bool loop, QString* why) override {
    stop();
    const QByteArray wav = readWavFile(path, why);
    if (wav.isEmpty()) return false;
    const auto fail = [&](const char* reason) {
      if (why) *why = notPlayed(path, QLatin1String(reason));
      return false;
    };
    QString notUsed;
    player_ = findPlayer(&args_, &notUsed);
    if (player_.isEmpty() && !notUsed.isEmpty()) {
      // The caller says why: the first beep does not say it again.
      sys::approval::firstTelling(notUsed);
      if (why) *why = notPlayed(path, notUsed);
      return false;
    }
    if (player_.isEmpty()) return fail("no sound player is installed (pw-play, paplay or aplay)");
    if (!copyForPlayer(wav)) return fail("no private copy of it could be made for the player");
    loop_ = loop;
    start();
    return true;
  }

  void stop() override {
    loop_ = false;
    if (process_) {
      process_->disconnect();
      process_->kill();
      process_->waitForFinished(1000);
      delete process_;
      process_ = nullptr;
    }
    copy_.reset();   // the player is gone: its copy goes
  }

  bool isPlaying() const override { return process_ && process_->state() != QProcess::NotRunning; }

 private:
  void start() {
    if (!process_) {
      process_ = new QProcess;
      QObject::connect(process_, &QProcess::finished, process_, [this](int code, QProcess::ExitStatus status) {
        // A player that gives up at once has no device to play on: no loop.
        const bool failedAtOnce = (status != QProcess::NormalExit || code != 0) && clock_.elapsed() < 1000;
        if (loop_ && !failedAtOnce) start();
      });
    }
    clock_.start();
    sys::approval::prepareStart(*process_);
    process_->start(player_, QStringList(args_) << path_);
  }

  // The copy of `wav` the player reads, in a scratch folder of the user's
  // private runtime folder: path_.
  bool copyForPlayer(const QByteArray& wav) {
    const std::string runtime = sys::runtimeFolder();
    if (runtime.empty()) return false;
    copy_ = std::make_unique<sys::ScratchFolder>(runtime);
    const char* name = "sound.wav";
    const int fd = copy_->ok() ? copy_->createFile(name) : -1;
    const bool written = fd >= 0 && sys::writeAll(fd, wav.constData(), size_t(wav.size()));
    if (fd >= 0) ::close(fd);
    if (!written) {
      copy_.reset();
      return false;
    }
    path_ = QFile::decodeName(copy_->file(name).c_str());
    return true;
  }

  QString toneFile(Sound kind) {
    struct Tone { Sound kind; const char* name; double hz; int ms; };
    static const Tone tones[] = {{Sound::Default, "default", 750, 120},  {Sound::Asterisk, "asterisk", 1050, 120},
                                 {Sound::Exclamation, "exclamation", 880, 180}, {Sound::Hand, "hand", 330, 300},
                                 {Sound::Question, "question", 660, 150}};
    for (const Tone& t : tones) {
      if (t.kind == kind) return writeToneFile(QStringLiteral("tone-%1.wav").arg(QLatin1String(t.name)), t.hz, t.ms);
    }
    return QString();
  }

  QProcess* process_ = nullptr;
  std::unique_ptr<sys::ScratchFolder> copy_;
  QString player_;
  QStringList args_;
  QString path_;
  bool loop_ = false;
  QElapsedTimer clock_;
};

SoundService* g_current = nullptr;

SoundService* defaultService() {
  static SystemSoundService* service = [] {
    auto* s = new SystemSoundService;
    // Stop a playing file while the application still exists.
    qAddPostRoutine([] { defaultService()->stop(); });
    return s;
  }();
  return service;
}

}  // namespace

SoundService* soundService() { return g_current ? g_current : defaultService(); }

SoundService* setSoundService(SoundService* service) {
  SoundService* previous = soundService();
  g_current = service;
  return previous;
}

}  // namespace ui
