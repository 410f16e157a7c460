#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(Sound, WavFilesArePlayedOnlyWhenTheyExist) {
  const QString wav = QDir(testenv::scratchDir()).filePath(QStringLiteral("alarm.wav"));
  const QString text = QDir(testenv::scratchDir()).filePath(QStringLiteral("notes.wav"));
  {
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    QFile g(text);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("not a sound at all");
  }
  const QString missing = QDir(testenv::scratchDir()).filePath(QStringLiteral("gone.wav"));

  // The system's own service, whatever players this machine has.
  ui::SoundService* previous = ui::setSoundService(nullptr);
  ui::SoundService* system = ui::soundService();
  EXPECT_NE(system, previous);
  EXPECT_FALSE(system->playWav(missing, false));
  EXPECT_FALSE(system->playWav(text, false));
  EXPECT_TRUE(system->playWav(wav, true));
  system->stop();
  EXPECT_FALSE(system->isPlaying());
  ui::setSoundService(previous);

  ui::RecordingSoundService& rec = testenv::sounds();
  EXPECT_EQ(ui::soundService(), &rec);
  EXPECT_TRUE(rec.playWav(wav, true));
  EXPECT_TRUE(rec.isPlaying());
  rec.stop();
  EXPECT_FALSE(rec.playWav(missing, false));
  ASSERT_EQ(rec.calls().size(), 3);
  EXPECT_EQ(rec.calls()[0].kind, ui::RecordingSoundService::Call::PlayWav);
  EXPECT_TRUE(rec.calls()[0].loop);
  EXPECT_EQ(rec.calls()[1].kind, ui::RecordingSoundService::Call::Stop);
}
