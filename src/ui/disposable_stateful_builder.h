#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace velumo {

/** Shows whatever its builder returns and builds it again whenever the rebuild function it hands to
 *  the builder is called; calls the disposal callback once when it goes away. The builder gets the
 *  builder widget itself as its view context. */
class DisposableStatefulBuilder : public QWidget {
    Q_OBJECT
public:
    using Rebuild = std::function<void()>;
    using Builder = std::function<QWidget *(QWidget *context, Rebuild rebuild)>;

    DisposableStatefulBuilder(Builder builder, std::function<void()> onDispose, QWidget *parent = nullptr);
    ~DisposableStatefulBuilder() override;

    /** Replaces the shown content by a newly built one. */
    void rebuild();
    [[nodiscard]] QWidget *builtChild() const { return m_child; }

private:
    Builder m_builder;
    std::function<void()> m_onDispose;
    QPointer<QWidget> m_child;
};

} // namespace velumo
