#pragma once

#include <QObject>
#include <memory>

#include "platform/Speaker.h"

class QAudioSink;
class QBuffer;

namespace kestrun::qt {

// Beeps as a generated sine tone through the default audio output. A beep
// never waits for the sound: it starts playing and returns. Without an audio
// device (a server, the offscreen platform) every beep is silent.
class QtSpeaker final : public QObject, public Speaker {
  Q_OBJECT
 public:
  explicit QtSpeaker(QObject* parent = nullptr);
  ~QtSpeaker() override;

  void Beep(int frequency_hz, int duration_ms) override;
  bool HasAudio() const { return has_audio_; }

  // The tone's samples: 16-bit signed mono at `sample_rate_hz`, with short
  // fades at both ends so it does not click.
  static QByteArray Tone(int frequency_hz, int duration_ms, int sample_rate_hz);

 private:
  bool has_audio_ = false;
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<QBuffer> buffer_;
  int sample_rate_hz_ = 0;
};

}  // namespace kestrun::qt
