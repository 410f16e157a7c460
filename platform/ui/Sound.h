#pragma once
// Sounds: the beeps that go with message boxes and the alarm's WAV files.
//
// Everything plays through the process-wide current SoundService, so tests
// put a RecordingSoundService in place and check what sounded, in order.
//
// The alarm's WAV file is named by the settings file, which others may
// write, and may lie in a folder they share: it is read once, whole, through
// the gate (readWavFile), and the player program is handed the program's own
// copy of what was read, in the user's private runtime folder, never the
// named file.
#include <QByteArray>
#include <QList>
#include <QString>

namespace ui {

enum class Sound;  // MessageBox.h

class SoundService {
 public:
  virtual ~SoundService();
  // Sounds the beep of a kind (Sound::None: nothing).
  virtual void beep(Sound kind) = 0;
  // Starts playing the WAV file `path`, once or over and over until stop();
  // returns at once. The file is read once (readWavFile) and played from
  // that reading. False, with the reason in `why` (a sentence naming the
  // file), when it cannot be read that way or is not a WAV file, when no
  // private copy of it can be made for the player, or when there is no
  // player to play it with (the players are the system's, found and judged
  // by sys::approval::systemProgram: one others can change is passed over,
  // and `why` names it).
  virtual bool playWav(const QString& path, bool loop, QString* why = nullptr) = 0;
  // Stops the WAV file that is playing, if any.
  virtual void stop() = 0;
  virtual bool isPlaying() const = 0;
};

// The current service; the system's default one unless a test set another.
SoundService* soundService();
// Makes `service` current (nullptr: the default one) and returns the previous
// one. The caller keeps ownership.
SoundService* setSoundService(SoundService* service);

// The WAV file `name` in the user's private runtime folder holding a short
// tone of `hz` for `ms` milliseconds, written there (exclusively, 0600) when
// missing. Empty, with the reason in `error`, when the runtime folder is
// refused or the file cannot be written.
QString writeToneFile(const QString& name, double hz, int ms, QString* error = nullptr);

// The most bytes a sound file may hold: a larger one is not played.
constexpr qint64 kMaxSoundBytes = 64 * 1024 * 1024;

// True when `data` starts like a WAV file (RIFF ... WAVE).
bool isWav(const QByteArray& data);

// The WAV file `path` read whole, once, through the gate: a link another
// user put at its name or on the way is not followed, only a regular file
// is opened, and the open never waits (a FIFO or device in its place is
// refused, not read). Empty, with the reason in `why`, when it cannot be
// read so, holds more than kMaxSoundBytes, or is no WAV file.
QByteArray readWavFile(const QString& path, QString* why = nullptr);

// Plays nothing and records every call in order.
class RecordingSoundService : public SoundService {
 public:
  struct Call {
    enum Kind { Beep, PlayWav, Stop } kind = Beep;
    Sound sound{};   // for Beep
    QString path;    // for PlayWav
    bool loop = false;
  };

  void beep(Sound kind) override;
  bool playWav(const QString& path, bool loop, QString* why = nullptr) override;
  void stop() override;
  bool isPlaying() const override { return playing_; }

  const QList<Call>& calls() const { return calls_; }
  // The kinds beeped so far, in order.
  QList<Sound> beeps() const;
  void clear();

 private:
  QList<Call> calls_;
  bool playing_ = false;
};

}  // namespace ui
