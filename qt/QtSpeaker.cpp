/*
 * Plays beeps as sine tones computed on the fly. The constructor looks for an output that takes
 * 16-bit mono and sets has_audio_ last, so Beep may use the sink and buffer whenever that flag is
 * set. Tone computes the samples, and buffer_ holds them while the sink reads.
 */
#include "qt/QtSpeaker.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QGuiApplication>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace kestrun::qt {

namespace {
constexpr int kPreferredRate_hz = 22050;
constexpr int kLongestBeep_ms = 5000;
constexpr double kVolume = 0.3;
}  // namespace

QtSpeaker::QtSpeaker(QObject* parent) : QObject(parent) {
  // No sound server to talk to on the offscreen platform; asking for devices
  // there can stall, so do not even look.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  QAudioFormat format;
  format.setSampleRate(kPreferredRate_hz);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  // Tone writes only 16-bit mono, so of the device's preferred format just the sample rate may
  // differ.
  if (!device.isFormatSupported(format)) {
    format = device.preferredFormat();
    if (format.sampleFormat() != QAudioFormat::Int16 || format.channelCount() != 1) return;
  }
  sample_rate_hz_ = format.sampleRate();
  sink_ = std::make_unique<QAudioSink>(device, format);
  buffer_ = std::make_unique<QBuffer>();
  has_audio_ = true;
}

// buffer_ is destroyed before sink_, so the sink must stop reading from it first.
QtSpeaker::~QtSpeaker() {
  if (sink_) sink_->stop();
}

QByteArray QtSpeaker::Tone(int frequency_hz, int duration_ms, int sample_rate_hz) {
  if (frequency_hz <= 0 || duration_ms <= 0 || sample_rate_hz <= 0) return {};
  duration_ms = std::min(duration_ms, kLongestBeep_ms);
  const std::int64_t samples = static_cast<std::int64_t>(sample_rate_hz) * duration_ms / 1000;
  // A tenth of the tone, at most 5 ms, and at least one sample as it is a divisor below. At 22050
  // Hz, 200 ms gives 4410 samples and a fade of min(441, 110) = 110.
  const std::int64_t fade =
      std::max<std::int64_t>(1, std::min<std::int64_t>(samples / 10, sample_rate_hz / 200));
  QByteArray out;
  out.resize(static_cast<qsizetype>(samples * 2));
  auto* data = reinterpret_cast<std::int16_t*>(out.data());
  for (std::int64_t i = 0; i < samples; ++i) {
    double envelope = 1.0;
    if (i < fade) envelope = static_cast<double>(i) / static_cast<double>(fade);
    if (samples - 1 - i < fade)
      envelope =
          std::min(envelope, static_cast<double>(samples - 1 - i) / static_cast<double>(fade));
    const double phase =
        2.0 * std::numbers::pi * frequency_hz * static_cast<double>(i) / sample_rate_hz;
    // The peak is 0.3 * 32767, about 9830, well inside 16 bits.
    data[i] =
        static_cast<std::int16_t>(std::lround(std::sin(phase) * envelope * kVolume * 32767.0));
  }
  return out;
}

void QtSpeaker::Beep(int frequency_hz, int duration_ms) {
  if (!has_audio_) return;
  const QByteArray tone = Tone(frequency_hz, duration_ms, sample_rate_hz_);
  // Returning before the stop lets a beep already playing go on.
  if (tone.isEmpty()) return;
  // A new beep cuts the one still playing, as the speaker always did.
  sink_->stop();
  // QBuffer refuses new data while open, so it is closed first, after the sink has let go of it.
  buffer_->close();
  buffer_->setData(tone);
  if (!buffer_->open(QIODevice::ReadOnly)) return;
  sink_->start(buffer_.get());
  if (sink_->error() != QAudio::NoError) {
    sink_->stop();
  }
}

}  // namespace kestrun::qt
