#pragma once

// Keeps the messages of the send side from piling up. Timer2 goes on ticking
// while a modal box is open, and a failing automatic or file send fails again
// at every tick: so no tick runs while a box of the send side is open, and a
// failure that repeats tick after tick is shown once, until a tick goes
// through or the user changes what is sent.
class SendMessageGate
{
public:
    bool ticksPaused() const { return m_openBoxes > 0; }

    void tickStarted()
    {
        m_inTick = true;
        m_tickFailed = false;
    }
    void tickEnded()
    {
        m_inTick = false;
        if (!m_tickFailed)
            m_tickShown = false;
    }

    // A message is due; true when it is to be shown now.
    bool admit()
    {
        if (!m_inTick)
            return true;
        m_tickFailed = true;
        if (m_tickShown)
            return false;
        m_tickShown = true;
        return true;
    }
    void boxOpened() { ++m_openBoxes; }
    void boxClosed() { --m_openBoxes; }

    // The user changed the text, the mode of sending or started over.
    void rearm() { m_tickShown = false; }

private:
    int m_openBoxes = 0;
    bool m_inTick = false;
    bool m_tickFailed = false;
    bool m_tickShown = false;
};
