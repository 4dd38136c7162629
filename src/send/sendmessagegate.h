#pragma once

// Keeps the messages of a failing automatic or file send from piling up.
// Such a send fails again at every tick of Timer2. Qt never runs a timer's
// handler inside itself, so the send pauses while a box raised by a tick is
// open; this class then keeps a failure that repeats tick after tick to one
// box, until a tick goes through or the user changes what is sent.
class SendMessageGate
{
public:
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

    // A message is due; true when it is to be shown. Outside a tick always.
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

    // The user changed the text or started sending over.
    void rearm() { m_tickShown = false; }

private:
    bool m_inTick = false;
    bool m_tickFailed = false;
    bool m_tickShown = false;
};
